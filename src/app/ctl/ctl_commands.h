#pragma once
// rodentctl's command logic, kept out of main() so that it can be tested
// against the emulated mice. main() only builds the HID back end (real,
// emulated, traced), reads the configuration file and calls RunCtlCommand.
//
// Adding a command: write `int CtlYourCommand(CtlContext&, const std::vector<std::string>&)`
// in its own file and add one row to the table in ctl_command_table.cpp.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "device/device_manager.h"
#include "files/app_config.h"

namespace rodent {

// Exit codes of rodentctl.
inline constexpr int kCtlOk = 0;
inline constexpr int kCtlNoMouse = 1;        // no supported mouse found
inline constexpr int kCtlUsage = 2;          // bad command line
inline constexpr int kCtlNoPermission = 3;   // hidraw nodes not accessible (udev rule)
inline constexpr int kCtlSetupError = 4;     // configuration, scenario or exchange file unusable
inline constexpr int kCtlDeviceError = 5;    // the mouse did not answer / refused
inline constexpr int kCtlStoreError = 6;     // the settings file cannot be read or written
inline constexpr int kCtlWriteError = 7;     // standard output could not be written

struct CtlArgs {
  bool version = false;
  bool help = false;
  bool trace = false;
  bool emulate = false;
  std::string scenario;  // empty: the built-in default scenario
  std::string command;
  std::vector<std::string> args;
  std::string error;  // set when parsing fails
};

// rodentctl [--emulate[=SCENARIO] | --emulate [SCENARIO]] [--trace] [--version] [--help] COMMAND [ARGS...]
// After --emulate, the next word is a scenario file unless it names a command.
bool ParseCtlArgs(int argc, const char* const* argv, CtlArgs& out);
std::string CtlUsage();

struct CtlContext {
  DeviceManager& dm;
  const AppConfig& config;
  HidBackend& backend;     // for the permission check after an empty scan
  bool emulated = false;
  std::string rule_path;   // where the udev rule file lies, for the permission hint
  std::ostream& out;
  std::ostream& err;
  // Whether a hidraw node exists but may not be opened by this user.
  std::function<bool(const std::string&)> access_denied;
};

struct CtlCommand {
  const char* name;
  const char* summary;
  int (*run)(CtlContext&, const std::vector<std::string>&);
};
const std::vector<CtlCommand>& CtlCommandTable();
// Adds a command of a program built on this library (before the command line is parsed).
void AddCtlCommand(const CtlCommand& command);
const CtlCommand* FindCtlCommand(const std::string& name);

// Runs one command; prints its own one-line errors ("rodentctl: ...") to ctx.err.
int RunCtlCommand(CtlContext& ctx, const std::string& name, const std::vector<std::string>& args);

// For commands that talk to a mouse: fills the support table from the
// configuration, scans, and reports "no permission" or "no supported mouse
// found" as one line. Returns kCtlOk when at least one mouse was identified.
int CtlScan(CtlContext& ctx);

// The display name of an entry's model (from the configuration file).
std::string CtlModelName(const AppConfig& config, const DeviceEntryInfo& entry);
// Printable device code: characters outside printable ASCII become \xNN.
std::string CtlDeviceCode(const std::u16string& code);
const char* CtlModeName(int mode);
const char* CtlLinkName(int link_state);

// `rodentctl list`: one line per entry.
int CtlList(CtlContext& ctx, const std::vector<std::string>& args);

}  // namespace rodent
