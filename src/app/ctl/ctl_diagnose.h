#pragma once
// rodentctl diagnose: why a mouse cannot be reached, one check at a time.
//
//   rodentctl diagnose
//
// Checks, in this order: the configuration file; the hidraw nodes of the
// configured vendor/product pairs (owner, mode, ACL, whether this user may
// open them); the udev rule (installed where, read by udev, covering which
// pairs); whether this user has an active session at a seat (the rule's
// uaccess tag gives access to that user only); whether the window is running;
// whether the settings and data folders are writable and the settings
// databases pass "PRAGMA quick_check"; which Qt platform the window could use;
// which update service is configured and which keys a package may be signed
// with.
// Each check prints "ok" or what to do. The exit code is kCtlOk when nothing is
// wrong, kCtlDiagnoseFailed otherwise.
//
// Every path the checks read is taken from DiagnoseRoots, so that the checks
// run on a fake tree in a temporary folder.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "files/app_config.h"
#include "platform/bus_front_window.h"
#include "platform/display_check.h"

namespace rodent {

// Exit code of `rodentctl diagnose` when a check found something wrong.
inline constexpr int kCtlDiagnoseFailed = 9;

// What logind says about this user.
struct SeatState {
  bool logind = false;                     // logind runs (sessions are tracked at all)
  std::vector<std::string> active_seats;   // seats where this user's session is in the foreground
  std::string own_session;                 // this process's session, "" when none
  std::string own_seat;                    // that session's seat, "" when none (ssh, cron...)
};

struct DiagnoseRoots {
  std::string sysfs = "/sys/";  // reads class/hidraw/*/device/uevent
  std::string dev = "/dev/";    // the hidraw nodes
  std::string proc = "/proc/";  // reads locks
  // The folders udev reads rules from; a file in an earlier folder hides one of
  // the same name in a later folder.
  std::vector<std::string> rule_folders = {"/etc/udev/rules.d/", "/run/udev/rules.d/", "/usr/lib/udev/rules.d/",
                                           "/lib/udev/rules.d/"};
  // The copy of the rule installed with this program ("" when none was found);
  // named in the advice to copy it.
  std::string installed_rule;
  std::string config_path;                   // config.xml
  std::string product = "Rodent";            // names the window's lock and socket
  std::vector<std::string> runtime_folders;  // where the window's lock may live, in the order tried
  std::string config_folder;                 // holds the settings file, update.conf and trusted-keys.pem
  std::string program_folder;                // holds keys/ (the trusted keys shipped); "" skips that check
  std::string data_folder;                   // holds db/

  // access(2) for this user; the default calls it.
  std::function<bool(const std::string& path, int mode)> access;
  // The node's extended ACL entries ("user:alice:rw-,mask::rw-"), "" when none.
  std::function<std::string(const std::string& path)> acl_text;
  std::function<SeatState()> seat;
  std::function<DisplayChoice()> display;
  // Where the window in front is learnt from in this session, and why.
  std::function<FrontSource(std::string& detail)> front_source;
};

// The real system's roots for this program: the rule folders, the runtime,
// settings and data folders of `product`, and the system's probes.
DiagnoseRoots SystemDiagnoseRoots(const std::string& program_folder, const std::string& product);

struct DiagnoseCheck {
  enum class Level { kOk, kNote, kProblem };
  std::string name;
  Level level = Level::kOk;
  std::string summary;               // after "ok" / the note / the problem and what to do
  std::vector<std::string> details;  // indented lines below
};

// Runs every check. `config` is null when config.xml could not be read.
std::vector<DiagnoseCheck> RunDiagnoseChecks(const DiagnoseRoots& roots, const AppConfig* config);

// Prints the checks and returns the exit code.
int PrintDiagnose(const std::vector<DiagnoseCheck>& checks, std::ostream& out);

// When the command line's command is "diagnose", runs it with the system's
// roots, stores the exit code in `status` and returns true; otherwise returns
// false and does nothing. Global options before the command are ignored: the
// checks look at the real system.
bool RunDiagnoseCommandLine(int argc, const char* const* argv, int& status);
// The line this command adds to rodentctl's usage.
std::string CtlDiagnoseUsage();

// `rodentctl diagnose [--help]` with the system's roots.
int RunCtlDiagnose(const std::vector<std::string>& args, const std::string& program_folder, std::ostream& out,
                   std::ostream& err);

// Where the udev rule of this program lies: beside the program in a build
// tree, in <prefix>/lib/udev/rules.d when installed, else the source tree's
// copy (relative to the current folder).
std::string UdevRulePath(const std::string& program_folder);

// The entries of a file's access ACL beyond its mode bits (named users and
// groups, the mask), as "user:alice:rw-,mask::rw-"; "" when it has none.
std::string AclEntriesText(const std::string& path);

// Which pairs a udev rule file gives access to: "VVVV:PPPP" (upper-case hex)
// of every line that matches the vendor and product of a hidraw node's USB
// device and grants access (TAG+="uaccess", MODE or GROUP). `uaccess` is set
// when one of them uses the tag.
struct RuleCoverage {
  std::vector<std::string> pairs;
  bool uaccess = false;
};
RuleCoverage ParseUdevRule(const std::string& text, const std::vector<std::pair<int, int>>& wanted);

}  // namespace rodent
