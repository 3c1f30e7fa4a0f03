/*
 * Implements `rodentctl emulator`: checks the arguments, loads the scenario, then either prints
 * the scenario's state file or resets the emulated mice. A reset opens that file, locks it,
 * removes it and unlocks it, in that order. It then opens each model's existing settings file and
 * calls ForgetFilledFromMouse on it.
 */
#include "app/ctl/ctl_emulator.h"

#include "app/mice.h"
#include "common/file_read.h"
#include "emulator/state_file.h"
#include "files/app_config.h"
#include "store/settings_db.h"

namespace rodent {

int RunCtlEmulator(const CtlArgs& args, const std::string& program_folder, const std::string& state_folder,
                   const std::string& data_folder, std::ostream& out, std::ostream& err) {
  // A help word anywhere wins before any other check, so `emulator bogus --help` still prints the
  // usage.
  for (const std::string& a : args.args) {
    if (a == "--help" || a == "-h") {
      out << CtlEmulatorUsage();
      return kCtlOk;
    }
  }
  if (args.json) {
    err << "rodentctl: emulator has no --json output; " << CtlHelpHint("emulator") << "\n";
    return kCtlUsage;
  }
  // Exactly one word, `reset` or `path`, is accepted. For `reset path` the message names the
  // second word; for a single wrong word it names that word.
  if (args.args.size() != 1 || (args.args[0] != "reset" && args.args[0] != "path")) {
    err << "rodentctl: emulator: " << (args.args.empty() ? std::string("which action?") :
                                       "cannot use " + PrintableText(args.args.size() == 1 ? args.args[0] : args.args[1]))
        << " (reset | path); " << CtlHelpHint("emulator") << "\n";
    return kCtlUsage;
  }
  // The scenario must load, so that a mistyped name does not reset nothing.
  Emulator scenario;
  std::string error;
  if (!scenario.LoadScenarioOrDefault(args.scenario, program_folder, &error)) {
    err << "rodentctl: " << error << "\n";
    return kCtlSetupError;
  }
  const std::string path = EmulatorStatePath(state_folder, args.scenario);
  const std::string which = args.scenario.empty() ? "the default scenario" : "scenario " + PrintableText(args.scenario);
  // `path` prints the location even when no state file exists yet.
  if (args.args[0] == "path") {
    out << PrintableText(path) << "\n";
    return kCtlOk;
  }
  EmulatorStateFile file(path);
  if (const std::string problem = file.Open(); !problem.empty()) {
    err << "rodentctl: " << PrintableText(problem) << "\n";
    return kCtlSetupError;
  }
  // Each process holds the lock only while a mouse answers one report.
  if (!file.Lock(30000)) {
    err << "rodentctl: " << PrintableText(file.lock_path()) << " stayed locked for 30 s; try again\n";
    return kCtlBusy;
  }
  const std::string failure = file.Remove();
  // The lock is released before any removal failure is reported, so a failed reset leaves the file
  // unlocked.
  file.Unlock();
  if (!failure.empty()) {
    err << "rodentctl: cannot remove " << PrintableText(path) << ": " << failure << "\n";
    return kCtlSetupError;
  }
  // The mice forgot what they held, so the settings files take what they hold
  // at the next read, as after the first read of a mouse.
  AppConfig config;
  // When config.xml cannot be read, the settings files are left as they are, yet the reset still
  // reports success.
  if (config.ReadDeviceConfig(AppConfig::ConfigPath(program_folder), u"")) {
    for (const DeviceModelEntry& m : config.models) {
      std::error_code ec;
      // Models without a settings file are skipped, so a reset creates none.
      if (!std::filesystem::is_regular_file(SettingsDb::FileFor(data_folder, m.device_attr), ec)) continue;
      SettingsDb db;
      if (db.OpenForDevice(data_folder, m.device_attr).ok) db.ForgetFilledFromMouse();
    }
  }
  out << "the emulated mice of " << which << " are back to their factory settings\n";
  return kCtlOk;
}

std::string CtlEmulatorUsage() {
  return "  emulator    the emulated mice (of --emulate [SCENARIO]): emulator reset (back to factory\n"
         "              settings) | emulator path (the file that keeps their settings between runs)\n";
}

}  // namespace rodent
