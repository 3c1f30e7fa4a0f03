/*
 * Works out the program's folders from the environment, the user database and the executable's own
 * location, returning folder paths with a trailing slash. DataFolder, ConfigFolder and StateFolder
 * combine an XDG base from XdgFolder with the product name cleaned by PathComponent. ProgramFolder
 * runs FindProgramFolder once per process and keeps the result.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "build_info.h"

namespace rodent {
namespace {

std::string WithSlash(std::string path) {
  // An empty path stays empty rather than becoming "/", so an unknown folder is not turned into
  // the root.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty or relative HOME is skipped in favour of the password database, with /tmp as the last
  // resort.
  if (home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// An XDG base folder: the variable's value when it is an absolute path, else
// the given default below the home folder.
std::string XdgFolder(const char* variable, const char* fallback_below_home) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return WithSlash(v);
  return WithSlash(HomeFolder() + "/" + fallback_below_home);
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  // The kernel appends " (deleted)" to the link once the file has been replaced or removed:
  // "/usr/bin/rodent (deleted)" becomes "/usr/bin/rodent". The size check requires at least one
  // character before the mark.
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  return path;
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  if (path.empty()) return {};
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::string FindProgramFolder(const std::string& exe_folder, const std::string& installed_folder) {
  const std::string exe = WithSlash(exe_folder);
  if (IsFile(exe + "config.xml")) return exe;
  if (!exe.empty()) {
    const std::string beside = exe + "../share/rodent/";
    if (IsFile(beside + "config.xml")) {
      char real[PATH_MAX];
      // Resolves the "..", so "/usr/bin/../share/rodent/" is returned as "/usr/share/rodent/"; the
      // unresolved path is used if realpath fails.
      if (realpath(beside.c_str(), real)) return WithSlash(real);
      return beside;
    }
  }
  const std::string installed = WithSlash(installed_folder);
  if (IsFile(installed + "config.xml")) return installed;
  return exe;
}

std::string ProgramFolder() {
  static std::once_flag once;
  static std::string folder;
  // call_once runs the search a single time even with concurrent first callers; later calls return
  // a copy.
  std::call_once(once, [] { folder = FindProgramFolder(ExecutableFolder(), RODENT_DATA_INSTALL_DIR); });
  return folder;
}

std::string PathComponent(const std::string& product) {
  std::string out;
  for (char c : product) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x80 and above are kept, so UTF-8 names pass unchanged; "A/B" becomes "A_B".
    out += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  // These would name the XDG base folder itself or its parent instead of a folder below it.
  if (out.empty() || out == "." || out == "..") out = "Rodent";
  return out;
}

std::string DataFolder(const std::string& product) {
  return XdgFolder("XDG_DATA_HOME", ".local/share") + PathComponent(product) + " Files/";
}

std::string ConfigFolder(const std::string& product) {
  return XdgFolder("XDG_CONFIG_HOME", ".config") + PathComponent(product) + "/";
}

std::string StateFolder(const std::string& product) {
  return XdgFolder("XDG_STATE_HOME", ".local/state") + PathComponent(product) + "/";
}

namespace {

std::string PrivateRuntimeFolder() {
  const uid_t uid = getuid();
  const std::string folder = "/tmp/rodent-" + std::to_string(uid) + "/";
  // A failing mkdir, for example because the folder exists, is ignored; the check below decides.
  // lstat rather than stat means a symbolic link at this path is refused, as is a folder owned by
  // another user or open to group or others.
  mkdir(folder.c_str(), 0700);
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & 0077) != 0) {
    return {};
  }
  return folder;
}

}  // namespace

std::string RuntimeFolder() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  // Unlike RuntimeFolders, the variable is used only when it names an existing folder.
  if (v && v[0] == '/' && IsFolder(v)) return WithSlash(v);
  return PrivateRuntimeFolder();
}

std::vector<std::string> RuntimeFolders(std::string* problem) {
  std::vector<std::string> folders;
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (v && *v) folders.push_back(WithSlash(v));
  const std::string own = PrivateRuntimeFolder();
  if (!own.empty()) {
    folders.push_back(own);
  } else if (problem) {
    *problem = "/tmp/rodent-" + std::to_string(getuid()) + "/ cannot be made a private folder of this user";
  }
  return folders;
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  // Create every prefix in turn; failures of the prefixes are ignored, the
  // final check decides.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    // For "/a/b/c" this makes "/a" and then "/a/b"; starting the search at 1 skips the leading
    // slash of the root.
    mkdir(path.substr(0, pos).c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
  return IsFolder(path);
}

}  // namespace rodent
