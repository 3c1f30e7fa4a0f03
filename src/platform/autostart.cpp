/*
 * Manages the user's XDG autostart entry for the program. It builds the entry's text with
 * desktop-entry escaping, writes it whole, and decides whether autostart is on by reading the user
 * entry first and then the system folders listed in XDG_CONFIG_DIRS. DisableAutostart removes the
 * user entry; when a system entry of the same name is still enabled, it writes a hiding entry
 * instead, then checks the outcome with AutostartEnabled. Nothing is kept between calls: each
 * answer comes from the environment and the files at the moment of the call.
 */
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "platform/paths.h"

namespace rodent {
namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset or relative HOME falls back to "/tmp", so the config path built from it is always
  // absolute.
  return home && home[0] == '/' ? home : "/tmp";
}

// Characters that make an Exec= argument need quotes.
bool Reserved(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '"': case '\'': case '\\': case '>': case '<':
    case '~': case '|': case '&': case ';': case '$': case '*': case '?': case '#':
    case '(': case ')': case '`':
      return true;
    default:
      return false;
  }
}

// Escapes a string value of a desktop entry.
std::string EscapeString(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// A name or other one-line value: line breaks become spaces.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

// Writes `data` over `path` whole, so a reader sees the old entry or the new
// one, never half of one.
bool WriteAtomically(const std::string& path, const std::string& data) {
  return ReplaceFileContents(path, data).empty();
}

enum class EntryState { kMissing, kEnabled, kDisabled };

// Reads the keys of the [Desktop Entry] group that switch an entry off.
EntryState ReadEntry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return EntryState::kMissing;
  // A path that opens but fails IsFile counts as missing, so the search goes on to the next
  // folder.
  if (!IsFile(path)) return EntryState::kMissing;
  std::string line;
  bool in_main_group = false;
  bool disabled = false;
  auto trim = [](std::string s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
  };
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Keys outside [Desktop Entry], such as those of action groups, are skipped; a later
      // [Desktop Entry] header turns reading back on.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    // Either key alone disables the entry, and a later Hidden=false does not undo it.
    if (key == "Hidden" && value == "true") disabled = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") disabled = true;
  }
  return disabled ? EntryState::kDisabled : EntryState::kEnabled;
}

// The state of the first system entry of that name.
EntryState SystemEntry(const std::string& app_id) {
  for (const std::string& folder : SystemAutostartFolders()) {
    EntryState s = ReadEntry(folder + app_id + ".desktop");
    // The first folder that has the entry decides, even when that entry is disabled.
    if (s != EntryState::kMissing) return s;
  }
  return EntryState::kMissing;
}

}  // namespace

std::string UserAutostartFolder() {
  const char* v = std::getenv("XDG_CONFIG_HOME");
  const std::string base = v && v[0] == '/' ? WithSlash(v) : WithSlash(HomeFolder()) + ".config/";
  return base + "autostart/";
}

std::vector<std::string> SystemAutostartFolders() {
  const char* v = std::getenv("XDG_CONFIG_DIRS");
  std::string dirs = v && *v ? v : "/etc/xdg";
  std::vector<std::string> out;
  size_t pos = 0;
  // The `<=` also reads a last piece after a trailing colon; empty and relative pieces are
  // dropped. For example, "/a::/b" gives "/a/autostart/" and "/b/autostart/".
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    if (!dir.empty() && dir[0] == '/') out.push_back(WithSlash(dir) + "autostart/");
    pos = end + 1;
  }
  return out;
}

std::string AutostartEntryPath(const std::string& app_id) {
  return UserAutostartFolder() + app_id + ".desktop";
}

std::string DesktopExecArgument(const std::string& argument) {
  std::string arg;
  // An empty argument is quoted as "" so that it still counts as an argument.
  bool quote = argument.empty();
  for (char c : argument) {
    if (Reserved(c)) quote = true;
  }
  if (quote) {
    arg = "\"";
    for (char c : argument) {
      // For example, a$b becomes "a\$b" here, and EscapeString then doubles the backslash in the
      // file; the entry's reader undoes both steps.
      if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
      arg += c;
    }
    arg += '"';
  } else {
    arg = argument;
  }
  std::string out;
  for (char c : arg) {
    out += c;
    // Doubling happens after quoting, so a literal "%f" in the path is not taken as a field code.
    if (c == '%') out += '%';
  }
  return EscapeString(out);
}

std::string AutostartEntryText(const std::string& app_id, const std::string& name,
                               const std::string& program) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  // OneLine runs before escaping, so a multi-line name becomes spaces rather than a \n escape.
  text += "Name=" + EscapeString(OneLine(name.empty() ? std::string("Rodent") : name)) + "\n";
  text += "Exec=" + DesktopExecArgument(program) + " -autorun\n";
  text += "Icon=" + EscapeString(OneLine(app_id)) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool AutostartEnabled(const std::string& app_id) {
  EntryState user = ReadEntry(AutostartEntryPath(app_id));
  // A user entry, even a disabled one, overrides every system entry.
  if (user != EntryState::kMissing) return user == EntryState::kEnabled;
  return SystemEntry(app_id) == EntryState::kEnabled;
}

bool EnableAutostart(const std::string& app_id, const std::string& name, const std::string& program) {
  // An empty id or program is refused before the disk is touched.
  if (app_id.empty() || program.empty()) return false;
  if (!EnsureFolder(UserAutostartFolder())) return false;
  return WriteAtomically(AutostartEntryPath(app_id), AutostartEntryText(app_id, name, program));
}

bool DisableAutostart(const std::string& app_id, const std::string& name) {
  if (app_id.empty()) return false;
  const std::string path = AutostartEntryPath(app_id);
  // ENOENT means there was no user entry, which is not a failure.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  // A missing or disabled system entry starts nothing, so no hiding entry is needed.
  if (SystemEntry(app_id) == EntryState::kEnabled) {
    // A user entry of the same name hides the system one.
    std::string text = "[Desktop Entry]\nType=Application\nName=" +
                       EscapeString(OneLine(name.empty() ? std::string("Rodent") : name)) +
                       "\nExec=true\nHidden=true\n";
    if (!EnsureFolder(UserAutostartFolder()) || !WriteAtomically(path, text)) return false;
  }
  // The result is re-read from the files, so a remaining enabled entry makes this false.
  return !AutostartEnabled(app_id);
}

}  // namespace rodent
