#pragma once
// The desktop's own mouse settings (pointer speed, acceleration, scrolling,
// double-click time): Rodent does not edit them itself but starts the mouse
// panel of the desktop's settings program, detached, so that the window never
// waits for it and the panel outlives Rodent.
#include <string>
#include <string_view>
#include <vector>

namespace rodent {

// One way of opening a mouse panel: a program and its arguments.
struct SettingsCommand {
  std::string program;  // a name looked up on PATH
  std::vector<std::string> args;
  std::string desktop;  // the XDG_CURRENT_DESKTOP word it belongs to ("GNOME", "KDE", ...)
};

// The commands to try, in order: those of the desktops named in
// `current_desktop` (XDG_CURRENT_DESKTOP, words separated by ':') first, then
// the others.
std::vector<SettingsCommand> PointerSettingsCommands(std::string_view current_desktop);

// The executable `program` in the folders of `path_list` (PATH), or empty. A
// name with a '/' is not looked up.
std::string FindOnPath(std::string_view program, std::string_view path_list);

// Starts `path` with `args` in a new session, not as a child of this process
// (nothing is left to reap). False with `error` set when it could not be
// started (the exec failed, no process could be made).
bool StartDetached(const std::string& path, const std::vector<std::string>& args, std::string* error);

struct PointerSettingsOutcome {
  enum Kind { kStarted, kNoneFound, kFailed } kind = kNoneFound;
  std::string program;  // the program started or tried
  std::string error;    // kFailed: why
};

// Finds the first command of PointerSettingsCommands(XDG_CURRENT_DESKTOP) on
// PATH and starts it detached.
PointerSettingsOutcome OpenPointerSettings();

}  // namespace rodent
