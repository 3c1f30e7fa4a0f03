// rodentctl: the command-line tool. The commands live in src/device/ctl_commands.*;
// this file only chooses the mice and reads the configuration.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "build_info.h"
#include "common/text.h"
#include "common/texts.h"
#include "app/ctl/ctl_commands.h"
#include "app/ctl/ctl_diagnose.h"
#include "app/ctl/ctl_emulator.h"
#include "app/ctl/ctl_key.h"
#include "app/ctl/ctl_handover.h"
#include "app/ctl/ctl_macro.h"
#include "app/ctl/ctl_profile.h"
#include "app/ctl/ctl_update.h"
#include "app/mice.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "shell/language_choice.h"
#include "shell/language_table.h"

using namespace rodent;

namespace {

// Standard output is where the answer goes: a failed write (a full disk, a
// closed pipe) is an error, not a success.
int Finish(int status) {
  std::cout.flush();
  const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!lost) return status;
  std::fprintf(stderr, "rodentctl: cannot write to standard output: %s\n", std::strerror(errno));
  return status == kCtlOk ? kCtlWriteError : status;
}

}  // namespace

int main(int argc, char** argv) {
  CtlArgs args;
  if (!ParseCtlArgs(argc, argv, args)) {
    std::fprintf(stderr, "rodentctl: %s; %s\n", args.error.c_str(), CtlHelpHint("").c_str());
    return kCtlUsage;
  }
  if (args.version) {
    std::printf("rodentctl %s\n", RODENT_VERSION);
    return Finish(kCtlOk);
  }
  if (args.help) {
    if (!args.command.empty()) {
      std::printf("%s", CtlCommandUsage(args.command).c_str());
    } else {
      std::printf("%s%s%s%s%s%s%s%s", CtlUsage().c_str(), CtlProfileUsage().c_str(), CtlMacroUsage().c_str(),
                  CtlKeyUsage().c_str(), CtlDiagnoseUsage().c_str(), CtlUpdateUsage().c_str(),
                  CtlEmulatorUsage().c_str(), CtlExitCodes().c_str());
    }
    return Finish(kCtlOk);
  }

  // The emulated mice's own command needs no mouse and no window.
  if (args.command == "emulator") {
    AppConfig startup;
    startup.ReadStartupConfig(AppConfig::ConfigPath(ProgramFolder()));
    const std::string product = startup.product_name.empty() ? "Rodent" : ToUtf8(startup.product_name);
    return Finish(RunCtlEmulator(args, ProgramFolder(), EmulatorStateFolder(product), DataFolder(product), std::cout,
                                  std::cerr));
  }

  // diagnose and update read their own command line: hand them the options
  // in the place they expect them. (firmware works on the mice, and the window
  // runs it, as it runs the commands of the table.)
  if (!CtlRunsInWindow(args.command)) {
    if (args.json) {
      std::fprintf(stderr, "rodentctl: %s has no --json output; %s\n", args.command.c_str(),
                   CtlHelpHint(args.command).c_str());
      return kCtlUsage;
    }
    std::vector<std::string> words{"rodentctl"};
    if (args.emulate) words.push_back(args.scenario.empty() ? "--emulate" : "--emulate=" + args.scenario);
    if (args.trace) words.push_back("--trace");
    words.push_back(args.command);
    words.insert(words.end(), args.args.begin(), args.args.end());
    std::vector<const char*> line;
    for (const std::string& w : words) line.push_back(w.c_str());
    line.push_back(nullptr);
    const int count = static_cast<int>(words.size());
    if (int status = kCtlOk; RunUpdateCommandLine(count, line.data(), status)) return Finish(status);
    if (int status = kCtlOk; RunDiagnoseCommandLine(count, line.data(), status)) return Finish(status);
    std::fprintf(stderr, "rodentctl: %s: bad command line; %s\n", args.command.c_str(),
                 CtlHelpHint(args.command).c_str());
    return kCtlUsage;
  }

  const std::string folder = ProgramFolder();
  const std::string config_path = AppConfig::ConfigPath(folder);
  AppConfig startup;
  startup.ReadStartupConfig(config_path);
  const std::string product = startup.product_name.empty() ? "Rodent" : ToUtf8(startup.product_name);
  const std::string lock_folder = CtlLockFolder(product);

  // The running window owns the mice: it runs the command (its notes, such
  // as "waiting for ...", are shown as they come).
  const auto notice = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  if (InstanceAnswer answer; CtlHandOver(lock_folder, product, args, answer, notice)) {
    std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
    std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
    return Finish(answer.status);
  }

  Mice mice;
  std::string error;
  if (!OpenMice(args.emulate, args.scenario, args.trace, folder, EmulatorStateFolder(product), mice, error)) {
    std::fprintf(stderr, "rodentctl: %s\n", error.c_str());
    return kCtlSetupError;
  }
  if (!mice.note.empty()) std::fprintf(stderr, "rodentctl: %s\n", mice.note.c_str());
  HidBackend& backend = *mice.backend;

  AppConfig config;
  if (!config.ReadDeviceConfig(config_path, u"")) {
    std::fprintf(stderr, "rodentctl: cannot read the configuration file %s\n", config_path.c_str());
    return kCtlSetupError;
  }

  // Texts in the window's language (read, never changed), so that the profiles
  // rodentctl creates in a new settings file carry the window's names.
  LanguageTable language(folder);
  FileSettings window_settings(ConfigFolder(ToUtf8(startup.product_name)));
  language.set_language(PeekLanguage(window_settings.Read("LCID"), startup.offered_languages, SystemUiLanguage()));
  SetTextSource(&language);

  // rodentctl never changes the window program's remembered device, but
  // without --type it works on that model when its mouse answers, as a
  // command handed to the window does.
  MemorySettings settings;
  settings.WriteInt(kDeviceTypeSetting, window_settings.ReadInt(kDeviceTypeSetting));
  DeviceManager dm(backend, *mice.clock, settings);
  CtlContext ctx{dm, config, backend, args.emulate, UdevRulePath(folder), std::cout, std::cerr, nullptr};
  ctx.json = args.json;
  // The mice's locks: two commands, or a command and the window's worker,
  // never talk to one mouse at once.
  DeviceLocks locks(lock_folder, product);
  ctx.locks = &locks;
  ctx.emulator = mice.emulator.get();
  ctx.clock = mice.clock;
  ctx.trace = args.trace;
  const int status = RunCtlCommand(ctx, args.command, args.args);
  SetTextSource(nullptr);
  return Finish(status);
}
