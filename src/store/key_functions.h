#pragma once
// The functions a button can be given, as the buttons page and rodentctl offer
// them: the value lists of the families, the text shown for a stored
// assignment, the text of a keyboard key with its modifiers, and macro names
// shown in the current language.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/texts.h"
#include "store/records.h"

namespace rodent {

// One item of a family's value list: its text (a language text, or a fixed
// text when `text` is kNone), its value, and the word rodentctl takes for it.
struct KeyChoice {
  TextId text;
  const char16_t* fixed;  // used when `text` is kNone
  int value;
  const char* word;
};

// The value list of family 1, 3, 5, 6 or 8 in the order the page shows it;
// empty for the other families. `first_shown`: the index a panel refresh
// selects before it looks at the stored row (0 when none).
std::span<const KeyChoice> FamilyChoices(int family);
int FamilyFirstShown(int family);
std::u16string ChoiceText(const KeyChoice& choice);
// The item of `family` with `value`, or null.
const KeyChoice* FindChoice(int family, int value);

// Modifier bits of a keyboard-key assignment (macro_value2), the HID
// modifier byte.
namespace modifier {
inline constexpr int kCtrl = 0x01, kShift = 0x02, kAlt = 0x04, kWin = 0x08;
}

// "Shift", "Shift + Ctrl", "Ctrl + Win + Alt": the set bits in the order Shift,
// Ctrl, Win, Alt, joined by " + " (as the key is joined to them).
std::u16string ModifierText(int bits);
// A saved keyboard-key text as the button list shows it: older rows joined the
// modifiers by "+ " ("Shift+ Ctrl + A"); they are shown as "Shift + Ctrl + A".
std::u16string ShownKeyboardText(std::u16string_view saved);
// The saved text of a keyboard-key assignment: "modifiers + key", the
// modifiers alone, or the key name alone.
std::u16string KeyboardText(int bits, const std::u16string& key_name);

// A default macro name adapted to the current language `lcid` (2052, 1028,
// 1033, 1041 and 1049 only; any other language shows the name unchanged):
// another language's word for "custom" at the start becomes this language's
// (text 351), another language's word for "copy" at the end becomes this
// language's.
std::u16string MacroDisplayName(std::u16string_view name, int lcid);

// Lines of the macro editor's record list ("120 ms", "↓  A", "↑  LB").
std::u16string DelayEventText(int ms);
std::u16string DownEventText(std::u16string_view name);
std::u16string UpEventText(std::u16string_view name);
// The line the editor and the recorder give an event of `type` (1 delay, 2/3
// key down/up with a virtual-key code, 4/5 button down/up with button bits);
// empty for anything else.
std::u16string RecordedEventText(int type, int value);

// The text shown for a stored assignment (the button list after a refresh).
// Families whose values have fixed names show those; the others the saved
// text (macros through MacroDisplayName).
std::u16string KeyDisplayText(const KeyAssignment& row, int lcid);

// The text of a description default: its `macro_desc` holds a language text
// number as decimal text.
std::u16string DefaultKeyText(const KeyAssignment& row);

}  // namespace rodent
