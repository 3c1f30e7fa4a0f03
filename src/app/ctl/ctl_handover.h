#pragma once
// One owner of each mouse: while the window runs (same user), rodentctl hands
// its command to the window over the window's owner-only socket, the window
// runs it on its own worker and settings, and rodentctl prints what it
// printed and exits with its status. So the window shows what rodentctl
// changed, and the two never work on one mouse at once.
//
// Handed over: the commands of the table (list, show, set, profile, macro ...)
// when rodentctl and the window use the same mice (both real, or both the same
// emulated scenario) and no --trace is asked for (the trace would go to the
// window's standard error). Everything else, or a window that does not take
// the command, runs in rodentctl itself under the mice's locks.
#include <optional>
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "platform/single_instance.h"

namespace rodent {

// "real", or "emulate:" and the scenario file's absolute path (empty for the
// built-in scenario): a command is handed over only between equal modes.
std::string CtlMiceMode(bool emulate, const std::string& scenario);

// Hands the command of `args` to the window whose socket is in `folder`.
// True when the window ran it; `answer` holds its status and texts.
bool CtlHandOver(const std::string& folder, const std::string& product, const CtlArgs& args, InstanceAnswer& answer);

// What the window lends a handed-over command.
struct CtlWindow {
  DeviceManager& dm;
  DeviceWorker& worker;
  SettingsDb& db;
  HidBackend& backend;
  const AppConfig& config;
  std::string mode;       // CtlMiceMode of the window's mice
  std::string rule_path;  // for the permission hint
};

// The window's side: runs the words CtlHandOver sent. Nothing (the caller
// answers "NO") when the modes differ or the command is not one to hand over.
std::optional<InstanceAnswer> CtlRunHandedOver(CtlWindow& window, const std::vector<std::string>& words);

}  // namespace rodent
