/*
 * Supplies the value lists of the button families and turns stored assignments into display text.
 * It also formats keyboard keys with their modifiers, writes the macro editor's event lines, and
 * adapts default macro names across languages. The KeyChoice tables feed FamilyChoices, FindChoice
 * and ChoiceText. KeyDisplayText uses its own value-to-text tables, hands keyboard rows to
 * ShownKeyboardText, and hands macro rows to MacroDisplayName, which works from kMacroWords.
 */
#include "store/key_functions.h"

#include <iterator>

#include "common/text.h"
#include "protocol/key_codes.h"
#include "store/value_rules.h"

namespace rodent {

namespace {

constexpr TextId T(int n) { return TextId{n}; }

// Entries follow the page's order, not value order: left, right and middle carry values 1, 3 and
// 2. Look values up with FindChoice, not by index.
constexpr KeyChoice kMouseButtons[] = {
    {T(106), nullptr, 1, "left"},    {T(107), nullptr, 3, "right"},  {T(108), nullptr, 2, "middle"},
    {T(109), nullptr, 5, "forward"}, {T(110), nullptr, 6, "back"},   {T(180), nullptr, 4, "double-click"},
};
constexpr KeyChoice kMedia[] = {
    {T(117), nullptr, 6, "volume-up"}, {T(118), nullptr, 7, "volume-down"}, {T(119), nullptr, 8, "mute"},
    {T(120), nullptr, 1, "player"},    {T(121), nullptr, 2, "play-pause"},  {T(122), nullptr, 4, "previous"},
    {T(123), nullptr, 5, "next"},      {T(124), nullptr, 3, "stop"},
};
constexpr KeyChoice kDpi[] = {
    {T(142), nullptr, 3, "cycle"},
    {TextId::kNone, u"DPI +", 1, "up"},
    {TextId::kNone, u"DPI -", 2, "down"},
};
constexpr KeyChoice kSpecial[] = {
    {T(151), nullptr, 1, "profile-switch"},
    {T(181), nullptr, 2, "dpi-lock"},
};
constexpr KeyChoice kShortcuts[] = {
    {T(127), nullptr, 1, "brightness-up"}, {T(128), nullptr, 2, "brightness-down"},
    {T(129), nullptr, 3, "calculator"},    {T(130), nullptr, 4, "this-pc"},
    {T(131), nullptr, 5, "browser-home"},  {T(132), nullptr, 6, "email"},
    {T(133), nullptr, 7, "show-desktop"},  {T(134), nullptr, 8, "task-view"},
    {T(31), nullptr, 9, "copy"},           {T(36), nullptr, 11, "cut"},
    {T(32), nullptr, 10, "paste"},
};

// The words of the five languages whose default macro names are adapted.
struct MacroWords {
  int lcid;
  std::u16string_view custom;  // compared over its whole length
  std::u16string_view copy;
  std::u16string_view copy_pattern_tail;  // what follows "%s" in the copy pattern
};
// Two entries share the same copy word. MacroDisplayName skips any language whose word equals the
// current one, so such a name stays unchanged when shown in either of those two languages.
constexpr MacroWords kMacroWords[] = {
    {2052, u"自定义", u"复制", u" 复制"},
    {1028, u"自定義", u"複製", u" 複製"},
    {1033, u"Custom", u"Copy", u" Copy"},
    {1041, u"カスタム", u"複製", u" 複製"},
    {1049, u"Пользоват", u"Копировать", u" Копировать"},
};

const MacroWords* WordsOf(int lcid) {
  for (const MacroWords& w : kMacroWords) {
    if (w.lcid == lcid) return &w;
  }
  return nullptr;
}

// Text number `n` of the family value tables below; 0 when the value has none.
int TextOfValue(std::span<const std::pair<int, int>> table, int value) {
  // This is a linear search where the first pair with the value wins. A result of 0 tells
  // KeyDisplayText to fall back to the saved text.
  for (const auto& [v, text] : table) {
    if (v == value) return text;
  }
  return 0;
}

}  // namespace

std::span<const KeyChoice> FamilyChoices(int family) {
  switch (family) {
    case kKeyMouseButton: return kMouseButtons;
    case kKeyMultimedia: return kMedia;
    case kKeyDpi: return kDpi;
    case kKeySpecial: return kSpecial;
    case kKeyShortcut: return kShortcuts;
    default: return {};
  }
}

int FamilyFirstShown(int family) {
  switch (family) {
    case kKeyMultimedia: return 3;  // value 1
    case kKeyShortcut: return 2;    // value 3
    default: return 0;
  }
}

std::u16string ChoiceText(const KeyChoice& choice) {
  return choice.text != TextId::kNone ? LanText(choice.text) : std::u16string(choice.fixed ? choice.fixed : u"");
}

// Returns null when the family has no list or no item has `value`. Values are distinct within each
// list, so a match is the only one.
const KeyChoice* FindChoice(int family, int value) {
  for (const KeyChoice& c : FamilyChoices(family)) {
    if (c.value == value) return &c;
  }
  return nullptr;
}

std::u16string ModifierText(int bits) {
  struct Word {
    int bit;
    const char16_t* word;
  };
  constexpr Word kOrder[] = {
      {modifier::kShift, u"Shift"}, {modifier::kCtrl, u"Ctrl"}, {modifier::kWin, u"Win"}, {modifier::kAlt, u"Alt"}};
  std::u16string text;
  // The order comes from kOrder, not from bit value. For example, bits 0x03 (Ctrl and Shift) give
  // "Shift + Ctrl".
  for (const Word& w : kOrder) {
    if (!(bits & w.bit)) continue;
    if (!text.empty()) text += u" + ";
    text += w.word;
  }
  return text;
}

std::u16string ShownKeyboardText(std::u16string_view saved) {
  // Rows saved before the modifiers were joined by " + " hold "Shift+ Ctrl + A";
  // the row keeps its text, the display gets the one spacing rule.
  static constexpr std::u16string_view kWords[] = {u"Shift", u"Ctrl", u"Win", u"Alt"};
  std::u16string shown;
  for (bool more = true; more;) {
    more = false;
    for (const std::u16string_view w : kWords) {
      // Each pass strips one leading modifier word that is followed by "+ " or " + ", then starts
      // over. Trace of "Shift+ Ctrl + A": Shift with join 2 leaves "Ctrl + A", Ctrl with join 3
      // leaves "A", and no word matches, giving "Shift + Ctrl + A". A word with no join after it,
      // such as a key named Alt alone, stays in the rest.
      if (saved.substr(0, w.size()) != w) continue;
      const std::u16string_view rest = saved.substr(w.size());
      const size_t join = rest.substr(0, 2) == u"+ " ? 2 : rest.substr(0, 3) == u" + " ? 3 : 0;
      if (join == 0) continue;
      shown += std::u16string(w) + u" + ";
      saved = rest.substr(join);
      more = true;
      break;
    }
  }
  return shown + std::u16string(saved);
}

std::u16string KeyboardText(int bits, const std::u16string& key_name) {
  const std::u16string modifiers = ModifierText(bits);
  // When both parts are empty the result is empty. With no key name, the modifiers stand alone
  // with no trailing join.
  if (!modifiers.empty() && !key_name.empty()) return modifiers + u" + " + key_name;
  if (!modifiers.empty()) return modifiers;
  return key_name;
}

std::u16string DelayEventText(int ms) { return ToU16(ms) + u" ms"; }
std::u16string DownEventText(std::u16string_view name) { return u"\u2193  " + std::u16string(name); }
std::u16string UpEventText(std::u16string_view name) { return u"\u2191  " + std::u16string(name); }

std::u16string RecordedEventText(int type, int value) {
  switch (type) {
    case 1: return DelayEventText(value);
    case 2: return DownEventText(KeyName(value));
    case 3: return UpEventText(KeyName(value));
    case 4: return DownEventText(MacroButtonName(value));
    case 5: return UpEventText(MacroButtonName(value));
    default: return {};
  }
}

std::u16string MacroDisplayName(std::u16string_view name, int lcid) {
  const MacroWords* own = WordsOf(lcid);
  if (!own) return std::u16string(name);
  std::u16string shown(name);
  for (const MacroWords& other : kMacroWords) {
    // At most one language's custom word is replaced, and it is replaced by text 351 rather than
    // own->custom. Example: "Custom 2" shown under 2052 becomes text 351 followed by " 2".
    if (other.lcid == lcid || other.custom == own->custom) continue;
    if (shown.size() >= other.custom.size() && std::u16string_view(shown).substr(0, other.custom.size()) == other.custom) {
      shown = LanText(T(351)) + shown.substr(other.custom.size());
      break;
    }
  }
  // This step runs on the result of the first one, so a name can have both its start and its end
  // adapted.
  for (const MacroWords& other : kMacroWords) {
    if (other.lcid == lcid || other.copy == own->copy) continue;
    const std::u16string_view view(shown);
    if (view.size() < other.copy.size() || view.substr(view.size() - other.copy.size()) != other.copy) continue;
    // The word at the end is the copy mark (an earlier occurrence is part of
    // the name); one blank before it belongs to the mark, so that the
    // pattern's own blank does not double it.
    std::u16string base(view.substr(0, view.size() - other.copy.size()));
    // Example under 2052: "Macro Copy" loses "Copy" and then its one blank, giving "Macro"
    // followed by own->copy_pattern_tail.
    if (!base.empty() && base.back() == u' ') base.pop_back();
    shown = base + std::u16string(own->copy_pattern_tail);
    break;
  }
  return shown;
}

std::u16string KeyDisplayText(const KeyAssignment& row, int lcid) {
  static constexpr std::pair<int, int> kMouse[] = {{1, 106}, {2, 108}, {3, 107}, {4, 180}, {5, 109},
                                                   {6, 110}, {7, 112}, {8, 113}, {9, 114}, {10, 115}};
  static constexpr std::pair<int, int> kMediaTexts[] = {{1, 120}, {2, 121}, {3, 124}, {4, 122},
                                                        {5, 123}, {6, 117}, {7, 118}, {8, 119}};
  static constexpr std::pair<int, int> kSpecialTexts[] = {{1, 151}, {3, 152}, {4, 153}, {5, 154}, {6, 155}};
  static constexpr std::pair<int, int> kShortcutTexts[] = {{1, 127}, {2, 128}, {3, 129}, {4, 130},  {5, 131}, {6, 132},
                                                           {7, 133}, {8, 134}, {9, 31},  {10, 32}, {11, 36}};
  int text = 0;
  // Families with fixed names look up a text number. A value missing from its table, such as
  // special value 2, and any unknown family show macro_desc instead.
  switch (row.macro_type) {
    case kKeyMouseButton: text = TextOfValue(kMouse, row.macro_value); break;
    case kKeyMultimedia: text = TextOfValue(kMediaTexts, row.macro_value); break;
    case kKeyKeyboard: return ShownKeyboardText(row.macro_desc);
    case kKeyMacro: return MacroDisplayName(row.macro_desc, lcid);
    case kKeySpecial: text = TextOfValue(kSpecialTexts, row.macro_value); break;
    case kKeyTwoValue: text = 161; break;
    case kKeyShortcut: text = TextOfValue(kShortcutTexts, row.macro_value); break;
    case kKeyDisabled: text = 139; break;
    default: break;
  }
  return text ? LanText(T(text)) : row.macro_desc;
}

std::u16string DefaultKeyText(const KeyAssignment& row) {
  // Only a macro_desc that StrictDecimal reads as a positive number gives a text; anything else
  // gives empty text.
  const std::optional<int> n = StrictDecimal(row.macro_desc);
  return n && *n > 0 ? LanText(T(*n)) : std::u16string();
}

}  // namespace rodent
