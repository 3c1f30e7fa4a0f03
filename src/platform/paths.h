#pragma once
// Where the program's files live on Linux.
//  - Program folder: config.xml, device/, language/ and skins/. In a build tree
//    that is the executable's own folder (a copy of data/ lies beside it); when
//    installed it is <prefix>/share/rodent.
//  - Data folder: "$XDG_DATA_HOME/<product> Files/", holding "db" (the settings
//    databases) and "temp" (downloads).
//  - Config folder: "$XDG_CONFIG_HOME/<product>/", holding the settings file.
//  - State folder: "$XDG_STATE_HOME/<product>/", holding "emulator" (what the
//    emulated mice keep between programs).
//  - Runtime folder: "$XDG_RUNTIME_DIR/" for the single-instance lock and socket.
// Every folder path returned here ends with '/'.
#include <string>
#include <vector>

namespace rodent {

// The folder of the running executable, with a trailing '/'; empty when unknown.
std::string ExecutableFolder();
// The running executable's full path (as the kernel knows it, without the
// " (deleted)" mark of a replaced file); empty when unknown.
std::string ExecutablePath();

// Picks the program folder: `exe_folder` when it holds config.xml, else
// `exe_folder`../share/rodent/ when that holds config.xml, else
// `installed_folder` when that holds config.xml, else `exe_folder`.
std::string FindProgramFolder(const std::string& exe_folder, const std::string& installed_folder);

// The program folder of this process (found once, then kept).
std::string ProgramFolder();

// A product name made safe as one path component ('/' and control characters
// become '_'; an empty name becomes "Rodent").
std::string PathComponent(const std::string& product);

// "$XDG_DATA_HOME/<product> Files/" ($HOME/.local/share when XDG_DATA_HOME is
// unset or not absolute).
std::string DataFolder(const std::string& product);
// "$XDG_CONFIG_HOME/<product>/" ($HOME/.config by default).
std::string ConfigFolder(const std::string& product);
// "$XDG_STATE_HOME/<product>/" ($HOME/.local/state by default).
std::string StateFolder(const std::string& product);
// "$XDG_RUNTIME_DIR/" when set, absolute and a folder; otherwise a private
// folder "/tmp/rodent-<uid>/" created with mode 0700 (empty when that folder
// cannot be made safe: not ours, not 0700, or a symbolic link).
std::string RuntimeFolder();
// Where the single-instance lock may live, in the order to try:
// "$XDG_RUNTIME_DIR/" when set (whatever it is; the caller checks it), then the
// private folder "/tmp/rodent-<uid>/" when it can be made safe. When it cannot,
// `problem` (if given) says so.
std::vector<std::string> RuntimeFolders(std::string* problem = nullptr);

// Creates `path` and every missing parent folder. True when the path is a
// folder afterwards.
bool EnsureFolder(const std::string& path);

bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

}  // namespace rodent
