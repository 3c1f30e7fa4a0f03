#pragma once
// rodentctl's command logic, kept out of main() so that it can be tested
// against the emulated mice. main() only builds the HID back end (real,
// emulated, traced), reads the configuration file and calls RunCtlCommand.
//
// Adding a command: write `int CtlYourCommand(CtlContext&, const std::vector<std::string>&)`
// in its own file and add one row to the table in ctl_command_table.cpp.
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/device_manager.h"
#include "platform/device_lock.h"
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
inline constexpr int kCtlBusy = 10;          // another rodentctl or the window kept the mouse too long

struct CtlArgs {
  bool version = false;
  bool help = false;     // --help, -h, or the command word "help"
  bool trace = false;
  bool emulate = false;
  bool json = false;
  std::string scenario;  // empty: the built-in default scenario
  std::string command;   // with help: the command whose usage is asked for (may be empty)
  std::vector<std::string> args;  // the command's own words; a --type is passed on as "--type=N"
  std::string error;  // set when parsing fails
};

// rodentctl [OPTIONS] COMMAND [ARGS...] [OPTIONS]
// The options --emulate[=SCENARIO], --trace, --json, --type=N (or --type N),
// --help and --version are taken wherever they stand; "--" after the command
// word makes every later word an argument. Before the command word, the word
// after --emulate is a scenario file unless it names a command; after it,
// only --emulate=SCENARIO names one. "help [COMMAND]" is the same as --help.
bool ParseCtlArgs(int argc, const char* const* argv, CtlArgs& out);
std::string CtlUsage();
// The exit codes, as --help lists them.
std::string CtlExitCodes();
// The usage of one command (from its row, or the update, firmware and diagnose
// texts); empty for a name that is no command.
std::string CtlCommandUsage(const std::string& name);
// The hint that ends a usage error: "rodentctl help set".
std::string CtlHelpHint(const std::string& command);
// Whether `name` is a command (of the table, or diagnose, update, firmware, help).
bool IsCtlCommandWord(const std::string& name);

class Clock;
class DeviceWorker;
class Emulator;
class SettingsDb;

// The window's own worker and settings, when the window runs a command that
// rodentctl handed over: the command works on them instead of scanning and
// starting a worker of its own.
struct CtlHost {
  DeviceWorker& worker;
  SettingsDb& db;
  std::function<bool()> stopping;  // the window is closing: stop waiting for its worker
  // The window's model was read but its mouse is away and no other mouse
  // answers: `set` stores the change and the window keeps it for the mouse
  // (sent when it answers again), as it keeps a page's change.
  bool keep_while_away = false;
};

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
  bool json = false;  // --json: one JSON document on `out` (see ctl_json.h)
  // The mice's locks (device_lock.h), taken by CtlScan for the rest of the
  // command; null: no locking (a test with a mouse of its own).
  DeviceLocks* locks = nullptr;
  std::chrono::milliseconds lock_wait{30000};  // how long CtlScan waits for a busy mouse
  CtlHost* host = nullptr;  // set when the window runs the command
  std::string cwd;          // the folder relative file names start from; empty: this process's
  std::string data_folder;  // where the settings files are; empty: this user's (DataFolder)
  bool window_mice = false; // the mice are the window's (emulated ones live as long as the window)
  // Where CtlNotice lines go at once (the window hands them to rodentctl);
  // unset: ctx.err.
  std::function<void(const std::string&)> notice;
  // For firmware: where update.conf and trusted-keys.pem are (empty: this
  // user's configuration folder), the emulated mice behind `backend` (their
  // boot loader is entered for a verified image), the mice's clock (null: the
  // system's) and --trace (a refused package's reason is said).
  std::string config_folder;
  Emulator* emulator = nullptr;
  Clock* clock = nullptr;
  bool trace = false;
};

// The busy lock's two lines, for a mouse (or a turn at it) that another
// user holds: the note after a second, and the error after `waited`.
std::string CtlWaitingNotice(const std::string& what);
std::string CtlBusyError(const std::string& what, std::chrono::milliseconds waited);

// A file named on the command line, as this process opens it: relative names
// start from ctx.cwd (the folder rodentctl ran in, when the window runs the command).
std::string CtlFilePath(const CtlContext& ctx, const std::string& file);

// The folder of the mice's lock files: the one the window's single-instance
// check uses. Empty when none can be used.
std::string CtlLockFolder(const std::string& product);

struct CtlCommand {
  const char* name;
  const char* summary;
  int (*run)(CtlContext&, const std::vector<std::string>&);
  // The command's full usage ("rodentctl help NAME"); the summary when null.
  std::string (*usage)() = nullptr;
  // The command answers --json (for some of its actions at least); the
  // command line is refused with --json otherwise.
  bool json = false;
};
const std::vector<CtlCommand>& CtlCommandTable();
// Adds a command of a program built on this library (before the command line is parsed).
void AddCtlCommand(const CtlCommand& command);
const CtlCommand* FindCtlCommand(const std::string& name);

// A line on ctx.err that is no error (a progress note), shown at once.
void CtlNotice(CtlContext& ctx, const std::string& line);

// Runs one command of the table, or firmware; prints its own one-line errors
// ("rodentctl: ...") to ctx.err. A usage error (exit 2) ends with the hint to
// the command's help.
int RunCtlCommand(CtlContext& ctx, const std::string& name, const std::vector<std::string>& args);

// For commands that talk to a mouse: fills the support table from the
// configuration, scans, and reports "no permission" or "no supported mouse
// found" as one line. Returns kCtlOk when at least one mouse was identified.
int CtlScan(CtlContext& ctx);

// A mouse behind its receiver that did not answer while the command works on
// another model: one line on ctx.err names both, so that nobody changes the
// other mouse unaware.
void CtlNoteSilentMice(CtlContext& ctx, int working_type);
// The display name of an entry's model (from the configuration file).
std::string CtlModelName(const AppConfig& config, const DeviceEntryInfo& entry);
// Printable device code: characters outside printable ASCII become \xNN.
std::string CtlDeviceCode(const std::u16string& code);
const char* CtlModeName(int mode);
const char* CtlLinkName(int link_state);

// `rodentctl list`: one line per entry.
int CtlList(CtlContext& ctx, const std::vector<std::string>& args);
std::string CtlListUsage();

// A decimal number from 1 to INT_MAX, nothing else.
std::optional<long long> CtlPositive(const std::string& text);

}  // namespace rodent
