// rodentctl profile: the profile list of the selected mouse's settings file.
#include "app/ctl/ctl_profile.h"
#include "app/ctl/ctl_json.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/file_read.h"
#include "common/text.h"
#include "app/ctl/ctl_session.h"
#include "files/app_config.h"
#include "files/profile_exchange.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "shell/main_window.h"
#include "store/app_rules.h"
#include "store/value_rules.h"

namespace rodent {

namespace {

// The profile list window shows the first two default prefixes translated.
constexpr int kListPrefixes = 2;

// The parsed command line. Only the fields of the chosen action are set.
struct Words {
  std::string action;
  int profile = 0;   // select, rename, export
  std::string name;  // rename
  std::string file;  // export, import: as given (CtlFilePath opens it)
  std::vector<std::u16string> programs;  // app (empty with --clear)
};

// Prints the reason and the action summary to the error stream and returns kCtlUsage, so a failed
// check can return it directly.
int Usage(CtlContext& ctx, const std::string& why) {
  ctx.err << "rodentctl: profile: " << why
          << " (list | select N | rename N NAME | export N FILE | import FILE | app N PROGRAM... | app N --clear)\n";
  return kCtlUsage;
}

// The words after "profile", checked before the mouse is touched.
// "app N PROGRAM..." or "app N --clear".
int ParseApp(CtlContext& ctx, const std::vector<std::string>& words, Words& w) {
  w.action = "app";
  // At least "app N" and one more word are needed. "--clear" counts only as the sole word after
  // the id, so "app 2 steam --clear" reaches the loop and is refused as an unknown option.
  if (words.size() < 3) return Usage(ctx, "app takes a profile id and program names, or --clear");
  const std::optional<long long> n = CtlNumber(words[1]);
  if (!n || *n <= 0) return Usage(ctx, PrintableText(words[1]) + " is not a profile id");
  w.profile = static_cast<int>(*n);
  if (words.size() == 3 && words[2] == "--clear") return kCtlOk;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::u16string name = FromUtf8(words[i]);
    if (words[i].rfind("--", 0) == 0) return Usage(ctx, "unknown option " + PrintableText(words[i]));
    // If converting the word to UTF-16 and back does not give the same bytes, it is taken as not
    // UTF-8. Otherwise CheckProgramName decides.
    const std::string problem = ToUtf8(name) != words[i] ? "the program name is not UTF-8 text" : CheckProgramName(name);
    if (!problem.empty()) return Usage(ctx, PrintableText(words[i]) + ": " + problem);
    // Duplicates are dropped, so "app 2 steam steam" stores one program and counts once toward the
    // limit checked below.
    if (std::find(w.programs.begin(), w.programs.end(), name) == w.programs.end()) w.programs.push_back(name);
  }
  if (w.programs.size() > kMaxAppNames) return Usage(ctx, "at most 32 programs per profile");
  return kCtlOk;
}

// The --type= words are stripped so that "app" is found as the first word. app goes to ParseApp,
// because it takes any number of names. The other actions go through CtlActionWords, which refills
// words from the full argument list. A new name must be non-empty UTF-8 with no control or
// bidirectional formatting characters.
int ParseWords(CtlContext& ctx, const std::vector<std::string>& args, Words& w) {
  std::vector<std::string> words;
  for (const std::string& a : args) {
    if (a.rfind("--type=", 0) != 0) words.push_back(a);
  }
  if (!words.empty() && words[0] == "app") return ParseApp(ctx, words, w);
  const std::string problem =
      CtlActionWords(args, {{"list", 1}, {"select", 2}, {"rename", 3}, {"export", 3}, {"import", 2}}, words);
  if (!problem.empty()) return Usage(ctx, problem);
  w.action = words[0];
  if (w.action == "select" || w.action == "rename" || w.action == "export") {
    const std::optional<long long> n = CtlNumber(words[1]);
    if (!n || *n <= 0) return Usage(ctx, PrintableText(words[1]) + " is not a profile id");
    w.profile = static_cast<int>(*n);
  }
  if (w.action == "rename") {
    w.name = words[2];
    const std::u16string name = FromUtf8(w.name);
    if (name.empty()) return Usage(ctx, "the new name is empty");
    if (ToUtf8(name) != w.name) return Usage(ctx, "the new name is not UTF-8 text");
    for (char16_t c : name) {
      if (IsControlCharacter(c)) return Usage(ctx, "the new name holds control characters");
      if (IsBidiControl(c)) return Usage(ctx, "the new name holds bidirectional formatting characters");
    }
  }
  if (w.action == "export") w.file = words[2];
  if (w.action == "import") w.file = words[1];
  if ((w.action == "export" || w.action == "import") && w.file.empty()) return Usage(ctx, "the file name is empty");
  return kCtlOk;
}


// Sends the whole profile to the mouse (task 5), as a profile switch does.
int WriteAll(CtlSession& s, int profile) {
  // On failure, events.store_failed() tells a settings file that could not be written
  // (kCtlStoreError) apart from a mouse that did not take the data (kCtlDeviceError).
  DeviceTask task = MakeTask(TaskId::kWriteAllSettings);
  task.profile = profile;
  if (s.worker->RunAndWait(task)) return kCtlOk;
  if (s.worker->events.store_failed()) return kCtlStoreError;
  s.ctx.err << "rodentctl: the mouse did not take the whole profile (it is stored and is sent again with the "
               "next write)\n";
  return kCtlDeviceError;
}

// A running window follows the new programs at once (best effort: without a
// window they take effect when Rodent starts).
void TellRunningWindow() {
  // The product name from the startup configuration, or "Rodent" when it is empty, is used both to
  // choose the runtime folder and to address the window.
  AppConfig startup;
  startup.ReadStartupConfig(AppConfig::ConfigPath(ProgramFolder()));
  const std::string product = startup.product_name.empty() ? "Rodent" : ToUtf8(startup.product_name);
  std::string problems;
  const std::string folder = SingleInstance::ChooseFolder(RuntimeFolders(), product, &problems);
  // Without a folder no window can be reached, and nothing is reported; the programs apply when
  // Rodent next starts.
  if (folder.empty()) return;
  // The outcome of the send is not checked, so a window that does not answer leaves the command
  // successful.
  SingleInstance::Send(folder, product, {InstanceRequest::Kind::kMessage, kMsgProfileRulesChanged, 0, 0}, 500);
}

// On success, name holds the profile's stored name, which later messages reuse.
bool ProfileExists(SettingsDb& db, int profile, std::u16string& name) { return db.GetProfileName(profile, name); }

int NoProfile(CtlContext& ctx, int profile) {
  ctx.err << "rodentctl: profile: there is no profile " << profile << " (see rodentctl profile list)\n";
  return kCtlUsage;
}

// Names the settings file's path and what it did not keep, and returns kCtlStoreError.
int StoreFailure(CtlSession& s, const std::string& what) {
  s.ctx.err << "rodentctl: the settings file " << s.db.path() << " did not keep " << what
            << " (read-only, locked by another program, or damaged)\n";
  return kCtlStoreError;
}

}  // namespace

// The order is the same as for macros: help, parsing, the --json check, and only then the session.
// import never uses words.profile; it always goes into the worker's current profile. Every store
// write is read back before success is reported. import and select end with WriteAll, so the mouse
// gets the stored profile.
int CtlProfile(CtlContext& ctx, const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") {
      ctx.out << CtlProfileUsage();
      return kCtlOk;
    }
  }
  Words words;
  if (const int status = ParseWords(ctx, arguments, words); status != kCtlOk) return status;
  if (ctx.json && words.action != "list") return Usage(ctx, "--json is for profile list");
  std::vector<std::string> args = arguments;
  CtlSession s(ctx);
  if (const int status = s.Open(args); status != kCtlOk) return status;
  DeviceWorker& w = s.worker->worker;
  SettingsDb& db = s.db;

  if (words.action == "list") {
    std::vector<ProfileRecord> list;
    db.ListProfiles(list);
    // The star marks the worker's current profile, not a value read from the settings file.
    const int active = w.current_profile();
    if (ctx.json) {
      CtlJson doc;
      doc["profiles"] = CtlJson::array();
      for (const ProfileRecord& p : list) {
        CtlJson programs = CtlJson::array();
        for (const std::u16string& program : ParseAppColumn(p.app)) programs.push_back(CtlJsonText(program));
        doc["profiles"].push_back({{"id", p.profile},
                                   {"name", CtlJsonText(ShownProfileName(p.name, kListPrefixes))},
                                   {"active", p.profile == active},
                                   {"programs", programs}});
      }
      CtlWriteJson(ctx.out, doc);
      return kCtlOk;
    }
    for (const ProfileRecord& p : list) {
      ctx.out << (p.profile == active ? "* " : "  ") << p.profile << "  "
              << CtlText(ShownProfileName(p.name, kListPrefixes));
      const std::vector<std::u16string> programs = ParseAppColumn(p.app);
      if (!programs.empty()) ctx.out << "  (follows: " << CtlText(FormatAppColumn(programs)) << ")";
      ctx.out << "\n";
    }
    return kCtlOk;
  }

  std::u16string name;
  if (words.action == "import") {
    const int profile = w.current_profile();
    // The current profile must exist in the settings file. Otherwise import fails the same way as
    // a bad id.
    if (!ProfileExists(db, profile, name)) return NoProfile(ctx, profile);
    // The sensor code, rate class and button codes let ImportProfile skip values this model does
    // not take instead of storing them.
    ValueContext context;
    context.sensor_code = w.sensor_code();
    context.rate_class = w.rate_class();
    // The buttons the key command numbers (the model's description).
    for (const DeviceButton& b : s.worker->description().buttons) context.button_codes.push_back(b.key_code);
    const ProfileExchangeResult r = ImportProfile(db, profile, CtlFilePath(ctx, words.file), w.supports_lighting(), context);
    if (!r) return CtlFileFailure(ctx.err, words.file, r.refused);
    ctx.out << "imported " << CtlText(FromUtf8(words.file)) << " into profile " << profile << " ("
            << CtlText(ShownProfileName(r.name)) << ")\n";
    if (r.skipped > 0) {
      ctx.out << "skipped " << r.skipped << (r.skipped == 1 ? " value" : " values")
              << " this mouse does not take; the profile keeps its own:\n";
      for (const std::string& note : r.notes) ctx.out << "  " << CtlText(FromUtf8(note)) << "\n";
      // With 4 skipped values and 1 note, this prints "(and 3 more)".
      if (static_cast<int>(r.notes.size()) < r.skipped) {
        ctx.out << "  (and " << r.skipped - static_cast<int>(r.notes.size()) << " more)\n";
      }
    }
    // The imported values are only stored until WriteAll sends them, and its status becomes the
    // command's status.
    return WriteAll(s, profile);
  }

  if (!ProfileExists(db, words.profile, name)) return NoProfile(ctx, words.profile);

  if (words.action == "select") {
    // The active profile is read back; a true return alone does not count as kept.
    if (!db.SetActiveProfile(words.profile) || db.GetActiveProfile() != words.profile) {
      return StoreFailure(s, "the active profile");
    }
    // The worker switches before WriteAll, so the worker and the mouse agree on the active
    // profile.
    w.set_current_profile(words.profile);
    ctx.out << "profile " << words.profile << " (" << CtlText(ShownProfileName(name)) << ") is active\n";
    return WriteAll(s, words.profile);
  }
  if (words.action == "app") {
    const std::u16string column = FormatAppColumn(words.programs);
    // The stored column is checked by listing the profiles again and comparing. If the profile is
    // missing from that list, kept is whatever SetProfileApp returned.
    bool kept = db.SetProfileApp(words.profile, column);
    std::vector<ProfileRecord> list;
    db.ListProfiles(list);
    for (const ProfileRecord& p : list) {
      if (p.profile == words.profile) kept = kept && p.app == column;
    }
    if (!kept) return StoreFailure(s, "the programs of the profile");
    // Run by the window itself (handed over), the window re-reads the rules
    // after the command; otherwise a running window is told.
    if (!ctx.host) TellRunningWindow();
    if (words.programs.empty()) {
      ctx.out << "profile " << words.profile << " follows no program\n";
    } else {
      ctx.out << "profile " << words.profile << " follows " << CtlText(column)
              << " while Rodent runs (the window or its tray icon)\n";
    }
    return kCtlOk;
  }
  if (words.action == "rename") {
    const std::u16string wanted = FromUtf8(words.name);
    std::u16string back;
    // The rename must succeed, read back, and match exactly, otherwise it is a store failure.
    if (!db.RenameProfile(words.profile, wanted) || !db.GetProfileName(words.profile, back) || back != wanted) {
      return StoreFailure(s, "the new name");
    }
    // The old name comes from ProfileExists, which read it before the rename.
    ctx.out << "profile " << words.profile << ": " << CtlText(ShownProfileName(name)) << " -> " << CtlText(back)
            << "\n";
    return kCtlOk;
  }
  // export
  const ProfileExchangeResult r = ExportProfile(db, words.profile, w.supports_lighting(), CtlFilePath(ctx, words.file));
  // export only writes the file; nothing is sent to the mouse.
  if (!r) return CtlFileFailure(ctx.err, words.file, r.refused);
  return kCtlOk;
}

// The help text that CtlProfile prints for --help or -h.
std::string CtlProfileUsage() {
  return "usage: rodentctl profile [--type=N] ACTION\n"
         "  The selected mouse's profiles:\n"
         "  profile list            id, name, * for the active profile\n"
         "  profile select N        make profile N active and send it to the mouse\n"
         "  profile rename N NAME   rename profile N\n"
         "  profile export N FILE   write profile N to an exchange file\n"
         "  profile import FILE     read an exchange file into the active profile and send it;\n"
         "                          values this mouse does not take are skipped and listed\n"
         "  profile app N PROGRAM... profile N follows these programs (file names, such as\n"
         "                          steam or Game.exe): while Rodent runs, the mouse switches to\n"
         "                          it when one is in front, and back when it is gone\n"
         "  profile app N --clear   profile N follows no program\n"
         "  --type=N                the attached model to work on (see rodentctl list)\n"
         "  --json                  profile list as one object: profiles [{id, name, active, programs}]\n"
         "  example: rodentctl profile rename 2 Shooter\n";
}

// The row that registers the command with its one-line summary, its handler and its usage text.
CtlCommand CtlProfileCommand() {
  return {"profile", "profiles: list | select N | rename N NAME | export N FILE | import FILE | app N PROGRAM...",
          &CtlProfile, &CtlProfileUsage, true};
}

}  // namespace rodent
