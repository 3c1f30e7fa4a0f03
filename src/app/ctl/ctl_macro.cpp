// rodentctl macro: the macros of the selected mouse's settings file.
#include "app/ctl/ctl_macro.h"
#include "app/ctl/ctl_json.h"
#include "app/ctl/ctl_key.h"

#include <optional>

#include "common/file_read.h"
#include "common/text.h"
#include "app/ctl/ctl_session.h"
#include "protocol/key_codes.h"
#include "device/macro_upload.h"
#include "files/macro_exchange.h"
#include "store/value_rules.h"

namespace rodent {

namespace {

// The parsed command line. ParseWords fills only the fields its action uses, so for list the macro
// id stays 0 and the file stays empty.
struct Words {
  std::string action;
  int macro = 0;     // show, export, delete
  std::string file;  // import, export, export-all: as given (CtlFilePath opens it)
};

// Prints the reason and the full action summary to the error stream and returns kCtlUsage, so any
// failed check can end with "return Usage(...)".
int Usage(CtlContext& ctx, const std::string& why) {
  ctx.err << "rodentctl: macro: " << why
          << " (list | show ID | import FILE | export ID FILE | export-all FILE | delete ID)\n";
  return kCtlUsage;
}

// Checks the words after "macro" before any mouse or settings file is opened. Each table entry
// pairs an action with its word count, the action word included, so "export 3 a.xml" is three
// words. An id must parse as a number above zero: "show 0" and "show x" are both refused. Returns
// kCtlOk or the usage status.
int ParseWords(CtlContext& ctx, const std::vector<std::string>& args, Words& w) {
  std::vector<std::string> words;
  const std::string problem = CtlActionWords(
      args, {{"list", 1}, {"show", 2}, {"delete", 2}, {"import", 2}, {"export-all", 2}, {"export", 3}}, words);
  if (!problem.empty()) return Usage(ctx, problem);
  w.action = words[0];
  if (w.action == "show" || w.action == "delete" || w.action == "export") {
    const std::optional<long long> n = CtlNumber(words[1]);
    // PrintableText keeps a raw argument with odd bytes from reaching the terminal as it is.
    if (!n || *n <= 0) return Usage(ctx, PrintableText(words[1]) + " is not a macro id");
    w.macro = static_cast<int>(*n);
  }
  if (w.action == "import" || w.action == "export-all") w.file = words[1];
  if (w.action == "export") w.file = words[2];
  // An empty argument such as "" passes the word count but names no file, so it is refused here
  // rather than when the file is opened.
  if ((w.action == "import" || w.action == "export-all" || w.action == "export") && w.file.empty()) {
    return Usage(ctx, "the file name is empty");
  }
  return kCtlOk;
}

// Play type 0 repeats play_times times, so play_type 0 with play_times 3 reads "repeat:3". Any
// other type prints its number, so type 2 gives "mode2".
std::string PlayText(const MacroRecord& m) {
  if (m.play_type == 0) return "repeat:" + std::to_string(m.play_times);
  return "mode" + std::to_string(m.play_type);
}

// A button as key list numbers it ("button 5 (Forward)"); by its key code
// when the model's description does not list it.
std::string ButtonOfKeyCode(const std::vector<DeviceButton>& buttons, int key_code) {
  // The number is the button's position in the description's list plus one, and the first button
  // with a matching key code wins.
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].key_code != key_code) continue;
    const std::u16string name = CtlButtonName(buttons[i]);
    return "button " + std::to_string(i + 1) + (name.empty() ? "" : " (" + CtlText(name) + ")");
  }
  return "the button of key code " + std::to_string(key_code);
}

}  // namespace

// Delays read "250 ms". Key and button events get a down or up arrow and the table's name, or "key
// N" and "button N" when the table has no name. For keys only, a stored description replaces the
// whole line, arrow included, when the table does not name the code.
std::u16string MacroEventText(const MacroEvent& e) {
  const std::u16string down = u"\u2193  ", up = u"\u2191  ";
  switch (e.type) {
    case macro_record::kDelay: return ToU16(e.value) + u" ms";
    case macro_record::kKeyDown:
    case macro_record::kKeyUp: {
      const std::u16string name = KeyName(e.value);
      // A key our table does not name shows its stored text.
      if (name.empty() && !e.desc.empty()) return e.desc;
      return (e.type == macro_record::kKeyDown ? down : up) + (name.empty() ? u"key " + ToU16(e.value) : name);
    }
    case macro_record::kButtonDown:
    case macro_record::kButtonUp: {
      const std::u16string name = MacroButtonName(e.value);
      return (e.type == macro_record::kButtonDown ? down : up) + (name.empty() ? u"button " + ToU16(e.value) : name);
    }
    default:
      // Wheel events and anything else show their stored text.
      if (!e.desc.empty()) return e.desc;
      return u"event " + ToU16(e.type) + u" (" + ToU16(e.value) + u")";
  }
}

// Help is checked first, so it works even when the other words are wrong. Then the words are
// parsed and --json is checked. Only after that is the session opened, so a usage mistake never
// touches the device or the settings file. Returns kCtlOk, kCtlUsage, kCtlStoreError, or whatever
// Open or CtlFileFailure report.
int CtlMacro(CtlContext& ctx, const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") {
      ctx.out << CtlMacroUsage();
      return kCtlOk;
    }
  }
  Words words;
  if (const int status = ParseWords(ctx, arguments, words); status != kCtlOk) return status;
  if (ctx.json && words.action != "list") return Usage(ctx, "--json is for macro list");
  // Open takes a modifiable vector, so it gets a copy and the caller's arguments stay as they
  // were.
  std::vector<std::string> args = arguments;
  CtlSession s(ctx);
  if (const int status = s.Open(args); status != kCtlOk) return status;
  SettingsDb& db = s.db;

  if (words.action == "list") {
    std::vector<MacroRecord> list;
    db.ListMacros(list);
    if (ctx.json) {
      CtlJson doc;
      doc["macros"] = CtlJson::array();
      for (const MacroRecord& m : list) {
        // The events are read only to count them for the "events" field.
        std::vector<MacroEvent> events;
        db.ListMacroEvents(m.macro_id, events);
        // play_times: how often play type 0 repeats the macro.
        doc["macros"].push_back({{"id", m.macro_id},
                                 {"name", CtlJsonText(m.name)},
                                 {"play_type", m.play_type},
                                 {"play_times", m.play_type == 0 ? CtlJson(m.play_times) : CtlJson()},
                                 {"events", events.size()}});
      }
      CtlWriteJson(ctx.out, doc);
      return kCtlOk;
    }
    for (const MacroRecord& m : list) {
      std::vector<MacroEvent> events;
      db.ListMacroEvents(m.macro_id, events);
      ctx.out << "id=" << m.macro_id << "  play=" << PlayText(m) << "  events=" << events.size()
              << "  name=" << CtlText(m.name) << "\n";
    }
    return kCtlOk;
  }
  if (words.action == "import") {
    // The result converts to false on failure. Its refused value then tells CtlFileFailure what
    // went wrong, and the notes still print to the error stream.
    const MacroExchangeResult r = ImportMacroFile(db, CtlFilePath(ctx, words.file));
    // What the file held that the macro page could not have stored, one line each.
    auto notes = [&ctx, &r](std::ostream& to) {
      for (const std::string& note : r.notes) to << "  " << CtlText(FromUtf8(note)) << "\n";
      // There can be fewer notes than skipped values. With 5 skipped and 3 notes, the last line
      // reads "(and 2 more)".
      if (static_cast<int>(r.notes.size()) < r.skipped()) {
        to << "  (and " << r.skipped() - static_cast<int>(r.notes.size()) << " more)\n";
      }
    };
    if (!r) {
      const int status = CtlFileFailure(ctx.err, words.file, r.refused);
      notes(ctx.err);
      return status;
    }
    ctx.out << "imported " << r.macro_ids.size() << (r.macro_ids.size() == 1 ? " macro:" : " macros:");
    for (int id : r.macro_ids) ctx.out << " " << id;
    ctx.out << "\n";
    if (r.skipped() > 0) {
      ctx.out << "skipped " << r.skipped() << (r.skipped() == 1 ? " value" : " values")
              << " the macro page does not offer (a new macro's value or name is kept instead):\n";
      notes(ctx.out);
    }
    return kCtlOk;
  }
  if (words.action == "export-all") {
    const MacroExchangeResult r = ExportAllMacros(db, CtlFilePath(ctx, words.file));
    if (!r) return CtlFileFailure(ctx.err, words.file, r.refused);
    return kCtlOk;
  }

  // list, import and export-all need no id and have already returned. Every action below needs an
  // existing macro, and a missing one is a usage error.
  MacroRecord macro;
  if (!db.GetMacro(words.macro, macro)) {
    ctx.err << "rodentctl: macro: there is no macro " << words.macro << " (see rodentctl macro list)\n";
    return kCtlUsage;
  }
  if (words.action == "show") {
    std::vector<MacroEvent> events;
    db.ListMacroEvents(words.macro, events);
    for (const MacroEvent& e : events) ctx.out << CtlText(MacroEventText(e)) << "\n";
    return kCtlOk;
  }
  if (words.action == "export") {
    const MacroExchangeResult r = ExportMacro(db, words.macro, CtlFilePath(ctx, words.file));
    if (!r) return CtlFileFailure(ctx.err, words.file, r.refused);
    return kCtlOk;
  }
  // delete: a button that plays the macro would keep a function naming nothing.
  std::vector<ProfileRecord> profiles;
  db.ListProfiles(profiles);
  // Read once, so ButtonOfKeyCode can name the button for whichever profile holds the assignment.
  const std::vector<DeviceButton> buttons = s.worker->description().buttons;
  // Every profile's key assignments are checked. The first button that plays the macro stops the
  // delete with kCtlUsage, and nothing is changed.
  for (const ProfileRecord& p : profiles) {
    std::vector<KeyAssignment> keys;
    db.ListKeyAssignments(p.profile, keys);
    for (const KeyAssignment& k : keys) {
      if (k.macro_type == kKeyMacro && k.macro_value == words.macro) {
        ctx.err << "rodentctl: macro " << words.macro << " is assigned to " << ButtonOfKeyCode(buttons, k.key_code)
                << " of profile " << p.profile << "; give that button another function first\n";
        return kCtlUsage;
      }
    }
  }
  MacroRecord gone;
  // A true return is not enough on its own: the macro must also be gone when read back, otherwise
  // the result is a store error.
  if (!db.DeleteMacro(words.macro) || db.GetMacro(words.macro, gone)) {
    ctx.err << "rodentctl: the settings file " << db.path() << " did not delete macro " << words.macro
            << " (read-only, locked by another program, or damaged)\n";
    return kCtlStoreError;
  }
  // The name comes from the record read before the delete, since the macro no longer exists.
  ctx.out << "deleted macro " << words.macro << " (" << CtlText(macro.name) << ")\n";
  return kCtlOk;
}

// The help text that CtlMacro prints for --help or -h, whatever the other words are.
std::string CtlMacroUsage() {
  return "usage: rodentctl macro [--type=N] ACTION\n"
         "  The selected mouse's macros (shared by all its profiles):\n"
         "  macro list              id, play mode, number of events, name\n"
         "  macro show ID           the macro's events, one per line\n"
         "  macro import FILE       a macro file of either layout; prints the new ids\n"
         "  macro export ID FILE    write one macro to an exchange file\n"
         "  macro export-all FILE   write every macro to one exchange file\n"
         "  macro delete ID         delete a macro that no button plays\n"
         "  --type=N                the attached model to work on (see rodentctl list)\n"
         "  --json                  macro list as one object: macros [{id, name, play_type, play_times, events}]\n"
         "  example: rodentctl macro export 3 ~/combo.xml\n";
}

// The row that registers the command with its one-line summary, its handler and its usage text.
CtlCommand CtlMacroCommand() {
  return {"macro", "macros: list | show ID | import FILE | export ID FILE | export-all FILE | delete ID", &CtlMacro,
          &CtlMacroUsage, true};
}

}  // namespace rodent
