#pragma once
// Starting with the desktop session: an XDG autostart entry,
// "$XDG_CONFIG_HOME/autostart/<app id>.desktop" ($HOME/.config/autostart/ by
// default), that runs "<program> -autorun" when the user logs in.
//
// The session also reads entries of the same name from each
// "$XDG_CONFIG_DIRS/autostart/" (/etc/xdg/autostart/ by default), which a
// package may ship; a user entry of that name overrides them. So autostart is
// on when the first entry found is enabled, and turning it off leaves a user
// entry with Hidden=true when a system entry would otherwise still start the
// program.
#include <string>
#include <vector>

namespace rodent {

// "$XDG_CONFIG_HOME/autostart/" ($HOME/.config/autostart/ when the variable is
// unset or not absolute), with a trailing '/'.
std::string UserAutostartFolder();
// "<dir>/autostart/" for each absolute entry of $XDG_CONFIG_DIRS (/etc/xdg by
// default), most important first.
std::vector<std::string> SystemAutostartFolders();
// The user's entry: UserAutostartFolder() + app_id + ".desktop".
std::string AutostartEntryPath(const std::string& app_id);

// One argument of an Exec= line as the desktop entry format wants it: kept
// as it is when it holds no reserved character, else in double quotes with
// '"', '`', '$' and '\' escaped; '%' doubled; then escaped as every string
// value (backslash, newline, tab, carriage return).
std::string DesktopExecArgument(const std::string& argument);

// The text of the entry: Type, Name, Exec ("<program> -autorun"), Icon and
// Terminal=false.
std::string AutostartEntryText(const std::string& app_id, const std::string& name,
                               const std::string& program);

// True when the session would start the program: the first entry named
// <app id>.desktop (user folder first, then the system folders) exists and
// is not disabled (Hidden=true, or X-GNOME-Autostart-enabled=false).
bool AutostartEnabled(const std::string& app_id);

// Writes the user's entry (creating the folder), replacing the old one
// atomically. False when it cannot be written; the old entry is then left
// as it was.
bool EnableAutostart(const std::string& app_id, const std::string& name, const std::string& program);

// Removes the user's entry, and writes one with Hidden=true when a system
// entry would still start the program. True when autostart is off afterwards.
bool DisableAutostart(const std::string& app_id, const std::string& name);

}  // namespace rodent
