// rodentctl key: the functions of the selected mouse's buttons.
#include "app/ctl/ctl_key.h"

#include "app/ctl/ctl_json.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "app/ctl/ctl_session.h"
#include "common/file_read.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/macro_upload.h"
#include "protocol/key_codes.h"
#include "store/key_functions.h"
#include "store/value_rules.h"

namespace rodent {

namespace {

// Language texts: the notice printed when a primary button would lose its click, and the saved
// text of the two-value function.
constexpr TextId kNoticeText{175};
constexpr TextId kTwoValueText{182};

// Lower-cases each byte; the cast to unsigned char is needed because std::tolower is undefined for
// negative char values other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Drops each blank when `instead` is 0, otherwise replaces it by `instead`; for example "num lock"
// gives "numlock" with 0 and "num-lock" with '-'.
std::string WithoutBlanks(const std::string& s, char instead) {
  std::string out;
  for (char c : s) {
    if (c != ' ') {
      out += c;
    } else if (instead) {
      out += instead;
    }
  }
  return out;
}

// The families named by a prefix, with their value lists.
struct FamilyWord {
  const char* prefix;
  int family;
};
// The prefixes ParseKeyFunction accepts before a choice word, in the order CtlKeyUsage lists them;
// each one maps to the family that is stored as macro_type.
constexpr FamilyWord kFamilyWords[] = {
    {"mouse", kKeyMouseButton}, {"media", kKeyMultimedia}, {"shortcut", kKeyShortcut},
    {"dpi", kKeyDpi},           {"special", kKeySpecial},
};

// Key names of our table (those with a HID usage), in lower case.
const std::map<std::string, int>& KeyNames() {
  // Built once, on the first call. Each virtual-key code from 1 to 255 that has a HID usage and a
  // name adds that name three ways: as it is, with blanks dropped, and with blanks as '-'. Because
  // emplace keeps an existing key, a spelling shared by two codes stays with the lower code.
  static const std::map<std::string, int> names = [] {
    std::map<std::string, int> m;
    for (int vk = 1; vk < 256; ++vk) {
      if (VkToHidUsage(vk) == 0) continue;
      const std::string name = Lower(ToUtf8(KeyName(vk)));
      if (name.empty()) continue;
      m.emplace(name, vk);
      m.emplace(WithoutBlanks(name, 0), vk);
      m.emplace(WithoutBlanks(name, '-'), vk);
    }
    return m;
  }();
  return names;
}

// Modifier words of `key:` and their bits.
struct ModifierWord {
  const char* word;
  int bit;
};
// "super" and "win" set the same bit, so either spelling gives that modifier.
constexpr ModifierWord kModifierWords[] = {
    {"ctrl", modifier::kCtrl}, {"shift", modifier::kShift}, {"alt", modifier::kAlt},
    {"super", modifier::kWin}, {"win", modifier::kWin},
};

// Strips leading MODIFIER+ words, in any order and any number, ORing their bits, and then reads
// what is left as a key name. For "ctrl+shift+c" the passes strip ctrl, then shift, and leave "c".
// For "ctrl+shift" the second pass matches "shift" whole and ends with modifiers only.
std::optional<KeyFunctionWord> KeyboardFunction(const std::string& arg, std::string& why) {
  std::string rest = Lower(arg);
  int bits = 0;
  for (bool more = true; more;) {
    more = false;
    for (const ModifierWord& m : kModifierWords) {
      const std::string w = m.word;
      // A remainder equal to a modifier word ends the loop with no key, so a key whose name is a
      // modifier word is read as that modifier.
      if (rest == w) {  // modifiers only
        bits |= m.bit;
        rest.clear();
        break;
      }
      // A prefix counts only when something follows its plus. "ctrl+" is therefore left whole and
      // then fails as a key name.
      if (rest.rfind(w + "+", 0) == 0 && rest.size() > w.size() + 1) {
        bits |= m.bit;
        rest = rest.substr(w.size() + 1);
        more = true;
        break;
      }
    }
  }
  int vk = 0;
  if (!rest.empty()) {
    vk = KeyFromName(rest);
    if (!vk) {
      why = "key " + PrintableText(rest) + " is not a key name";
      return std::nullopt;
    }
  }
  // Either part alone is enough: a key with no modifier, or modifiers with no key, which leaves
  // macro_value at 0.
  if (!vk && !bits) {
    why = "key: needs a key or a modifier";
    return std::nullopt;
  }
  // The record keeps the key's HID usage, not its virtual-key code, and puts the modifier bits in
  // the second value.
  KeyFunctionWord f;
  f.record.macro_type = kKeyKeyboard;
  f.record.macro_value = vk ? VkToHidUsage(vk) : 0;
  f.record.macro_value2 = bits;
  f.record.macro_desc = KeyboardText(bits, vk ? KeyName(vk) : u"");
  return f;
}

// Reads FIRST,SECOND split at the first comma. The values are stored swapped, so "10,20" gives
// macro_value 20 and macro_value2 10. With no comma both parts are missing and the word is
// refused.
std::optional<KeyFunctionWord> TwoValueFunction(const std::string& arg, std::string& why) {
  const size_t comma = arg.find(',');
  const std::optional<long long> first = comma == std::string::npos ? std::nullopt : CtlNumber(arg.substr(0, comma));
  const std::optional<long long> second = comma == std::string::npos ? std::nullopt : CtlNumber(arg.substr(comma + 1));
  if (!first || !second || *first < 0 || *first > 255 || *second < 5 || *second > 255) {
    why = "rapid:" + PrintableText(arg) + " is not FIRST,SECOND with FIRST 0..255 and SECOND 5..255";
    return std::nullopt;
  }
  KeyFunctionWord f;
  f.record.macro_type = kKeyTwoValue;
  f.record.macro_value = static_cast<int>(*second);
  f.record.macro_value2 = static_cast<int>(*first);
  f.record.macro_desc = LanText(kTwoValueText);
  return f;
}

// Prints the reason together with the command's short usage and returns the usage exit code, so
// callers can return the result directly.
int Usage(CtlContext& ctx, const std::string& why) {
  ctx.err << "rodentctl: key: " << why << " (list | set N FUNCTION | reset)\n";
  return kCtlUsage;
}

// The text a button shows: its stored function, else the model's default.
std::u16string FunctionText(const DeviceDescription& d, const std::vector<KeyAssignment>& rows, int key_code) {
  // Only layer-0 rows count. The first stored row for the key code wins, then the model's default;
  // the text is empty when the model defines neither.
  for (const KeyAssignment& r : rows) {
    if (r.fn_layer == 0 && r.key_code == key_code) return KeyDisplayText(r, CurrentLanguageId());
  }
  for (const KeyAssignment& k : d.default_keys) {
    if (k.key_code == key_code) return DefaultKeyText(k);
  }
  return {};
}

// Sends the key table (with the macro first, when given); an exit code.
int SendKeyTable(CtlSession& s, int macro_slot, int macro_id) {
  // Runs the key-table write on the worker and waits for it. The macro slot and id go with the
  // task only when the macro id is above 0. A failed store is returned as a store error, and any
  // other failure as a device error, because the stored functions are kept.
  DeviceTask task = MakeTask(TaskId::kWriteKeyFunctions);
  if (macro_id > 0) {
    task.key_slot = macro_slot;
    task.macro_id = macro_id;
  }
  if (s.worker->RunAndWait(task)) return kCtlOk;
  if (s.worker->events.store_failed()) return kCtlStoreError;
  s.ctx.err << "rodentctl: the mouse did not take the key table (the functions are stored and are sent again "
               "with the next write)\n";
  return kCtlDeviceError;
}

// The macro named by `ref` (an id, or a name: exact, then ignoring case); 0 when none.
int FindMacro(SettingsDb& db, const std::string& ref) {
  // Makes three passes over the stored macros. A number that matches an id wins even over a macro
  // named with that number, then an exact name, then a name that is equal ignoring case. Within a
  // pass the first macro in list order is taken.
  std::vector<MacroRecord> macros;
  db.ListMacros(macros);
  if (const std::optional<long long> id = CtlNumber(ref)) {
    for (const MacroRecord& m : macros) {
      if (m.macro_id == *id) return m.macro_id;
    }
  }
  for (const MacroRecord& m : macros) {
    if (ToUtf8(m.name) == ref) return m.macro_id;
  }
  for (const MacroRecord& m : macros) {
    if (Lower(ToUtf8(m.name)) == Lower(ref)) return m.macro_id;
  }
  return 0;
}

}  // namespace

std::u16string CtlButtonName(const DeviceButton& b) {
  // A name_text above 0 selects a language text; otherwise the button's own name is used.
  return b.name_text > 0 ? LanText(TextId{b.name_text}) : b.name;
}

int KeyFromName(const std::string& name) {
  // Only the query is lower-cased here. The map already holds the blank-free and hyphenated
  // spellings, so all three forms of a table name find the same code.
  const auto& names = KeyNames();
  const auto it = names.find(Lower(name));
  return it == names.end() ? 0 : it->second;
}

std::optional<KeyFunctionWord> ParseKeyFunction(const std::string& word, std::string& why) {
  // The bare words default and disable are checked before the PREFIX:ARG form. disable stores
  // value 1 with its language text.
  if (word == "default") {
    KeyFunctionWord f;
    f.restore_default = true;
    f.record.macro_type = kKeyMouseButton;  // both values 0: the row goes
    return f;
  }
  if (word == "disable") {
    KeyFunctionWord f;
    f.record.macro_type = kKeyDisabled;
    f.record.macro_value = 1;
    f.record.macro_desc = LanText(TextId{139});
    return f;
  }
  // Prefixes are matched exactly, so they are case-sensitive, while choice words and key names are
  // compared in lower case. A word with no colon, or with nothing after it, is refused.
  const size_t colon = word.find(':');
  const std::string prefix = colon == std::string::npos ? word : word.substr(0, colon);
  const std::string arg = colon == std::string::npos ? std::string() : word.substr(colon + 1);
  if (colon == std::string::npos || arg.empty()) {
    why = PrintableText(word) + " is not a function";
    return std::nullopt;
  }
  if (prefix == "key") return KeyboardFunction(arg, why);
  if (prefix == "rapid") return TwoValueFunction(arg, why);
  // The macro is only named here. CtlKey looks it up after the settings are open, because the
  // lookup needs the database.
  if (prefix == "macro") {
    KeyFunctionWord f;
    f.record.macro_type = kKeyMacro;
    f.macro = arg;
    return f;
  }
  // A known family prefix with an unknown choice is refused at once rather than falling through to
  // the other prefixes.
  for (const FamilyWord& fw : kFamilyWords) {
    if (prefix != fw.prefix) continue;
    for (const KeyChoice& c : FamilyChoices(fw.family)) {
      if (Lower(arg) != c.word) continue;
      KeyFunctionWord f;
      f.record.macro_type = fw.family;
      f.record.macro_value = c.value;
      f.record.macro_desc = ChoiceText(c);  // the text the page's list shows
      return f;
    }
    why = PrintableText(word) + " is not a function";
    return std::nullopt;
  }
  why = PrintableText(word) + " is not a function";
  return std::nullopt;
}

int CtlKey(CtlContext& ctx, const std::vector<std::string>& arguments) {
  // --help or -h anywhere prints the usage and succeeds without opening a session.
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") {
      ctx.out << CtlKeyUsage();
      return kCtlOk;
    }
  }
  std::vector<std::string> words;
  // list and reset stand alone, and set takes two more words: a button number and a function.
  const std::string problem = CtlActionWords(arguments, {{"list", 1}, {"set", 3}, {"reset", 1}}, words);
  if (!problem.empty()) return Usage(ctx, problem);
  if (ctx.json && words[0] != "list") return Usage(ctx, "--json is for key list");
  long long number = 0;
  std::optional<KeyFunctionWord> function;
  // set is parsed before the session opens, so a bad number or function is refused without
  // touching the mouse. The upper limit of the number has to wait for the model's button list.
  if (words[0] == "set") {
    const std::optional<long long> n = CtlNumber(words[1]);
    if (!n || *n < 1) return Usage(ctx, PrintableText(words[1]) + " is not a button number (see rodentctl key list)");
    number = *n;
    std::string why;
    function = ParseKeyFunction(words[2], why);
    if (!function) return Usage(ctx, why);
  }

  std::vector<std::string> args = arguments;
  CtlSession s(ctx);
  // Open gets a copy of the full argument list, so options such as --type= reach the session.
  if (const int status = s.Open(args); status != kCtlOk) return status;
  SettingsDb& db = s.db;
  // Everything below works on the mouse's current profile and the description of the opened model.
  const int profile = s.worker->worker.current_profile();
  const DeviceDescription d = s.worker->description();

  if (words[0] == "list") {
    std::vector<KeyAssignment> rows;
    db.ListKeyAssignments(profile, rows);
    if (ctx.json) {
      CtlJson doc;
      doc["profile"] = profile;
      doc["buttons"] = CtlJson::array();
      // Buttons are numbered from 1 in the description's order, and key set N uses the same
      // numbering.
      for (size_t i = 0; i < d.buttons.size(); ++i) {
        doc["buttons"].push_back({{"number", i + 1},
                                  {"key_code", d.buttons[i].key_code},
                                  {"name", CtlJsonText(CtlButtonName(d.buttons[i]))},
                                  {"function", CtlJsonText(FunctionText(d, rows, d.buttons[i].key_code))}});
      }
      CtlWriteJson(ctx.out, doc);
      return kCtlOk;
    }
    for (size_t i = 0; i < d.buttons.size(); ++i) {
      ctx.out << (i + 1) << "  " << CtlText(CtlButtonName(d.buttons[i])) << ": "
              << CtlText(FunctionText(d, rows, d.buttons[i].key_code)) << "\n";
    }
    return kCtlOk;
  }
  if (words[0] == "reset") {
    // The functions from before the delete are kept so that the changes can be printed.
    std::vector<KeyAssignment> before;
    db.ListKeyAssignments(profile, before);
    std::vector<KeyAssignment> left;
    // Reading the profile back must find no rows left. Otherwise nothing is sent and the store
    // error is returned.
    if (!db.DeleteProfileKeys(profile) || db.ListKeyAssignments(profile, left) != 0) {
      ctx.err << "rodentctl: the settings file " << db.path()
              << " did not remove the button functions (read-only, locked by another program, or damaged); nothing "
                 "was sent\n";
      return kCtlStoreError;
    }
    // Slot -1 with macro id 0 sends the table without a macro.
    if (const int status = SendKeyTable(s, -1, 0); status != kCtlOk) return status;
    // What changed, one button a line, as key set prints it.
    bool changed = false;
    // With `left` empty, each button now shows the model's default. Only buttons whose stored text
    // differed from that default are printed.
    for (size_t i = 0; i < d.buttons.size(); ++i) {
      const std::u16string was = FunctionText(d, before, d.buttons[i].key_code);
      const std::u16string now = FunctionText(d, left, d.buttons[i].key_code);
      if (was == now) continue;
      changed = true;
      ctx.out << (i + 1) << "  " << CtlText(CtlButtonName(d.buttons[i])) << ": " << CtlText(was) << " -> "
              << CtlText(now) << "\n";
    }
    if (!changed) ctx.out << "every button already had its default function\n";
    return kCtlOk;
  }

  // set N FUNCTION
  if (number > static_cast<long long>(d.buttons.size())) {
    return Usage(ctx, "this mouse has buttons 1.." + std::to_string(d.buttons.size()));
  }
  // number was checked above to be at least 1 and at most the button count, so the index is in
  // range.
  const DeviceButton& button = d.buttons[static_cast<size_t>(number - 1)];
  // The parsed record gets its profile, layer 0 and the button's key code.
  KeyAssignment record = function->record;
  record.profile = profile;
  record.fn_layer = 0;
  record.key_code = button.key_code;
  // Only default passes for a primary button; any other function is refused before anything is
  // stored.
  if (IsPrimaryButton(record.key_code) && !function->restore_default) {
    // The first button keeps its click, so that the mouse can always be used.
    ctx.err << "rodentctl: " << CtlText(LanText(kNoticeText)) << "\n";
    return kCtlUsage;
  }
  if (record.macro_type == kKeyMacro) {
    // The macro is resolved now, and its event count is checked against the mouse's limit. The row
    // then stores the macro id as its value and the macro's name as its text.
    const int macro = FindMacro(db, function->macro);
    if (!macro) {
      ctx.err << "rodentctl: key: there is no macro " << PrintableText(function->macro)
              << " (see rodentctl macro list)\n";
      return kCtlUsage;
    }
    MacroRecord m;
    db.GetMacro(macro, m);
    std::vector<MacroEvent> events;
    db.ListMacroEvents(macro, events);
    if (CountMacroEvents(events) > kMaxMacroEvents) {
      ctx.err << "rodentctl: macro " << macro << " has " << CountMacroEvents(events) << " events; the mouse takes at most "
              << kMaxMacroEvents << "\n";
      return kCtlUsage;
    }
    record.macro_value = macro;
    record.macro_desc = m.name;
  }
  // The row is read back to confirm the save. For default the row must be gone. For any other
  // function the save must return a positive row, and the row must then be readable.
  const int row = db.SaveKeyAssignment(record);
  KeyAssignment back;
  const bool stored = db.GetKeyAssignment(profile, record.key_code, back);
  if (function->restore_default ? stored : (row <= 0 || !stored)) {
    ctx.err << "rodentctl: the settings file " << db.path()
            << " did not keep the function (read-only, locked by another program, or damaged); nothing was sent\n";
    return kCtlStoreError;
  }
  // The button's key code goes as the macro slot, and the macro id is passed only for a macro
  // function, so the macro's events are sent with the table.
  const int status = SendKeyTable(s, record.key_code, record.macro_type == kKeyMacro ? record.macro_value : 0);
  if (status != kCtlOk) return status;
  // The printed text is read from the store again, so default prints the model's function and a
  // macro prints its name.
  std::vector<KeyAssignment> rows;
  db.ListKeyAssignments(profile, rows);
  ctx.out << number << "  " << CtlText(CtlButtonName(button)) << ": " << CtlText(FunctionText(d, rows, record.key_code))
          << "\n";
  return kCtlOk;
}

std::string CtlKeyUsage() {
  // The FUNCTION list is built from the same family table and key table that ParseKeyFunction
  // uses, so the help cannot name a word the parser refuses.
  std::string u =
      "usage: rodentctl key [--type=N] list [--json] | set N FUNCTION | reset\n"
      "  The selected mouse's buttons in its current profile:\n"
      "  key list                number, name and current function of every button\n"
      "  key set N FUNCTION      give button N (as key list numbers them) a function and send it;\n"
      "                          prints the button's new function\n"
      "  key reset               every button back to its default; prints the buttons that changed\n"
      "  --type=N                the attached model to work on (see rodentctl list)\n"
      "  --json                  key list as one object: profile, buttons [{number, key_code, name, function}]\n"
      "    button 1 keeps its click: it takes only FUNCTION default\n"
      "    FUNCTION is one of:\n";
  for (const FamilyWord& fw : kFamilyWords) {
    std::string line = "      " + std::string(fw.prefix) + ":";
    bool first = true;
    for (const KeyChoice& c : FamilyChoices(fw.family)) {
      line += (first ? "" : "|") + std::string(c.word);
      first = false;
    }
    u += line + "\n";
  }
  u +=
      "      key:[ctrl+][shift+][alt+][super+]KEY  or modifiers alone (key:super, key:ctrl+shift)\n"
      "      rapid:FIRST,SECOND    the two-value function: FIRST 0..255, SECOND 5..255\n"
      "      macro:NAME_OR_ID      a macro of rodentctl macro list (its events are sent first)\n"
      "      disable               the button does nothing\n"
      "      default               the model's own function for the button\n"
      "  examples: rodentctl key set 5 key:ctrl+c\n"
      "            rodentctl key set 4 macro:\"Custom 1\"\n"
      "    KEY names (case-insensitive; a blank may be left out or written as -):\n";
  // Each key name is shown once, in its hyphenated spelling, in code order.
  std::vector<std::string> names;
  for (int vk = 1; vk < 256; ++vk) {
    if (VkToHidUsage(vk) == 0) continue;
    const std::string name = Lower(ToUtf8(KeyName(vk)));
    const std::string word = WithoutBlanks(name, '-');
    if (!word.empty() && std::find(names.begin(), names.end(), word) == names.end()) names.push_back(word);
  }
  // Names are wrapped so that no line passes 78 characters. Each line starts with five blanks, and
  // every name adds its separating blank.
  std::string line = "     ";
  for (const std::string& n : names) {
    if (line.size() + n.size() + 1 > 78) {
      u += line + "\n";
      line = "     ";
    }
    line += " " + n;
  }
  return u + line + "\n";
}

CtlCommand CtlKeyCommand() {
  // Passes the command word, its one-line summary, the handler and the usage function.
  return {"key", "button functions: list | set N FUNCTION | reset", &CtlKey, &CtlKeyUsage, true};
}


}  // namespace rodent
