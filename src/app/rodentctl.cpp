// rodentctl: the command-line tool. The commands live in src/device/ctl_commands.*;
// this file only chooses the mice and reads the configuration.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "build_info.h"
#include "common/text.h"
#include "common/texts.h"
#include "app/ctl/ctl_commands.h"
#include "app/ctl/ctl_diagnose.h"
#include "app/ctl/ctl_key.h"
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
  if (int status = kCtlOk; RunUpdateCommandLine(argc, argv, status)) return Finish(status);
  if (int status = kCtlOk; RunDiagnoseCommandLine(argc, argv, status)) return Finish(status);
  AddCtlCommand(CtlProfileCommand());
  AddCtlCommand(CtlMacroCommand());
  AddCtlCommand(CtlKeyCommand());
  AddCtlCommand(CtlHelpCommand());
  CtlArgs args;
  if (!ParseCtlArgs(argc, argv, args)) {
    std::fprintf(stderr, "rodentctl: %s\n%s", args.error.c_str(), CtlUsage().c_str());
    return kCtlUsage;
  }
  if (args.version) {
    std::printf("rodentctl %s\n", RODENT_VERSION);
    return Finish(kCtlOk);
  }
  if (args.help) {
    std::printf("%s%s%s%s%s%s", CtlUsage().c_str(), CtlProfileUsage().c_str(), CtlMacroUsage().c_str(),
                CtlKeyUsage().c_str(), CtlDiagnoseUsage().c_str(), CtlUpdateUsage().c_str());
    return Finish(kCtlOk);
  }

  const std::string folder = ProgramFolder();
  Mice mice;
  std::string error;
  if (!OpenMice(args.emulate, args.scenario, args.trace, folder, mice, error)) {
    std::fprintf(stderr, "rodentctl: %s\n", error.c_str());
    return kCtlSetupError;
  }
  HidBackend& backend = *mice.backend;

  const std::string config_path = AppConfig::ConfigPath(folder);
  AppConfig config;
  if (!config.ReadDeviceConfig(config_path, u"")) {
    std::fprintf(stderr, "rodentctl: cannot read the configuration file %s\n", config_path.c_str());
    return kCtlSetupError;
  }

  // Texts in the window's language (read, never changed), so that the profiles
  // rodentctl creates in a new settings file carry the window's names.
  AppConfig startup;
  startup.ReadStartupConfig(config_path);
  LanguageTable language(folder);
  FileSettings window_settings(ConfigFolder(ToUtf8(startup.product_name)));
  language.set_language(PeekLanguage(window_settings.Read("LCID"), startup.offered_languages, SystemUiLanguage()));
  SetTextSource(&language);

  // rodentctl never changes the window program's remembered device.
  MemorySettings settings;
  DeviceManager dm(backend, *mice.clock, settings);
  CtlContext ctx{dm, config, backend, args.emulate, UdevRulePath(folder), std::cout, std::cerr, nullptr};
  const int status = RunCtlCommand(ctx, args.command, args.args);
  SetTextSource(nullptr);
  return Finish(status);
}
