#pragma once
// rodentctl's update commands:
//   rodentctl [--emulate [SCENARIO]] [--trace] update check [--server URL]
//   rodentctl [--emulate [SCENARIO]] [--trace] update download [--server URL]
//   rodentctl [--emulate [SCENARIO]] [--trace] firmware check [--server URL]
//   rodentctl [--emulate [SCENARIO]] [--trace] firmware update [--server URL | --file PACKAGE.zip]
// --server replaces the configured base address (mirrors, tests).
#include <string>

namespace rodent {

// Exit code for a failed network request or an unusable package.
inline constexpr int kCtlUpdateFailed = 8;

// When the command line names "update" or "firmware", runs it, stores the exit
// code in `status` and returns true; otherwise returns false and does nothing.
bool RunUpdateCommandLine(int argc, const char* const* argv, int& status);

// The lines these commands add to rodentctl's usage.
std::string CtlUpdateUsage();

}  // namespace rodent
