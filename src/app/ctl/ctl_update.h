#pragma once
// rodentctl's update commands:
//   rodentctl [--emulate [SCENARIO]] [--trace] update check [--server URL]
//   rodentctl [--emulate [SCENARIO]] [--trace] update download [--server URL]
//   rodentctl [--emulate [SCENARIO]] [--trace] firmware check [--type=N] [--server URL]
//   rodentctl [--emulate [SCENARIO]] [--trace] firmware update [--type=N]
//             [--server URL | --file PACKAGE.zip [--unsigned]]
// --server replaces the configured base address (mirrors, tests); --type=N
// picks the attached model (update takes it too and has no use for it).
// Every package is checked against its signature before it is unpacked; one
// without a valid signature by a trusted key is refused with exit code 8 and
// the mouse is never asked into its boot loader for it. --unsigned (with
// --file only) skips that check for a developer's own image, and says so.
#include <iosfwd>
#include <string>
#include <vector>

namespace rodent {

class Clock;
class Emulator;
struct CtlContext;

// Exit code for a failed network request, an unusable or unsigned package.
inline constexpr int kCtlUpdateFailed = 8;

// Where an update command works.
struct UpdatePlaces {
  std::string program_folder;  // config.xml, device/, keys/ (with trailing '/')
  std::string data_folder;     // temp/ for the downloads (with trailing '/')
  std::string config_folder;   // update.conf and trusted-keys.pem (with trailing '/')
};

struct UpdateCommandEnv {
  UpdatePlaces places;
  std::ostream& out;
  std::ostream& err;
  CtlContext* ctx = nullptr;     // the mice (firmware only); its config is the configuration read
  Emulator* emulator = nullptr;  // the emulator behind ctx's backend, when the mice are emulated
  Clock* clock = nullptr;
  bool trace = false;            // say more about a refusal
};

// Runs "update ..." or "firmware ..." (`words` from the command word on).
int RunUpdateCommand(const std::vector<std::string>& words, UpdateCommandEnv& env);

// `firmware ARGS` on the mice of `ctx` (rodentctl's own, or the window's when
// it runs the command handed over). Handed over (ctx.notice set), every line
// for standard error is passed on as it comes: the progress of a long upgrade
// shows while it runs.
int CtlFirmware(CtlContext& ctx, const std::vector<std::string>& args);

// When the command line names "update", runs it, stores the exit
// code in `status` and returns true; otherwise returns false and does nothing.
bool RunUpdateCommandLine(int argc, const char* const* argv, int& status);

// The lines these commands add to rodentctl's usage.
std::string CtlUpdateUsage();

}  // namespace rodent
