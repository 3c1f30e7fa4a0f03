/*
 * Starts the desktop's mouse settings panel. PointerSettingsCommands orders the built-in table so
 * that commands of the desktops named in XDG_CURRENT_DESKTOP come first, FindOnPath finds each
 * program on PATH, and StartDetached launches it through a double fork, with a close-on-exec pipe
 * carrying an exec failure back to the caller. OpenPointerSettings stops at the first program that
 * starts.
 */
#include "platform/pointer_settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rodent {

namespace {

// The mouse panels of the desktops' settings programs.
const SettingsCommand kCommands[] = {
    {"gnome-control-center", {"mouse"}, "GNOME"},
    {"systemsettings", {"kcm_mouse"}, "KDE"},
    {"kcmshell6", {"kcm_mouse"}, "KDE"},
    {"kcmshell5", {"mouse"}, "KDE"},
    {"cinnamon-settings", {"mouse"}, "X-Cinnamon"},
    {"mate-mouse-properties", {}, "MATE"},
    {"xfce4-mouse-settings", {}, "XFCE"},
    {"lxqt-config-input", {}, "LXQt"},
    {"budgie-control-center", {"mouse"}, "Budgie"},
};

// Splits on ':' and compares each word with `desktop` ignoring ASCII letter case, so
// "ubuntu:GNOME" matches "GNOME" and "kde" matches "KDE"; an empty list matches nothing.
bool InDesktopList(std::string_view list, std::string_view desktop) {
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view word = list.substr(0, colon);
    if (word.size() == desktop.size() &&
        std::equal(word.begin(), word.end(), desktop.begin(),
                   [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
      return true;
    }
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return false;
}

// Writes all of `data` to `fd`, ignoring failures (the reader sees EOF then).
void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    // EINTR retries; a zero-byte write stops the loop like an error, so it cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

std::vector<SettingsCommand> PointerSettingsCommands(std::string_view current_desktop) {
  std::vector<SettingsCommand> ours;
  std::vector<SettingsCommand> others;
  for (const SettingsCommand& c : kCommands) {
    (InDesktopList(current_desktop, c.desktop) ? ours : others).push_back(c);
  }
  ours.insert(ours.end(), others.begin(), others.end());
  return ours;
}

std::string FindOnPath(std::string_view program, std::string_view path_list) {
  // An empty name returns empty at once, and so does a name with '/', which is not resolved
  // against the working folder.
  if (program.empty() || program.find('/') != std::string_view::npos) return {};
  while (true) {
    const size_t colon = path_list.find(':');
    std::string folder(path_list.substr(0, colon));
    if (folder.empty()) folder = ".";  // an empty entry means the working folder
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string candidate = folder + "/" + std::string(program);
    struct stat st {};
    // Only a regular file counts, so a folder with the execute bit is skipped.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    path_list.remove_prefix(colon + 1);
  }
}

bool StartDetached(const std::string& path, const std::vector<std::string>& args, std::string* error) {
  // Everything the children need is made before fork: after it, in a process
  // with other threads, only async-signal-safe calls are allowed.
  std::vector<std::string> words;
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `words`, which must stay unchanged until execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec
  // closes it (O_CLOEXEC), so the parent reads end-of-file.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    const int e = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (error) *error = std::strerror(e);
    return false;
  }
  if (child == 0) {
    close(pipe_fds[0]);
    // The new session and the exit of this child below leave the grandchild as no child of this
    // process, so the parent only reaps this short-lived child.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild < 0) {
      const int e = errno;
      WriteAll(pipe_fds[1], &e, sizeof e);
      _exit(1);
    }
    if (grandchild > 0) _exit(0);
    // The started program gets default signal handling and no blocked signals.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      // Only standard input is redirected; standard output and error stay as inherited.
      dup2(null_fd, STDIN_FILENO);
      if (null_fd != STDIN_FILENO) close(null_fd);
    }
    execv(argv[0], argv.data());
    const int e = errno;
    WriteAll(pipe_fds[1], &e, sizeof e);
    _exit(127);
  }
  close(pipe_fds[1]);
  int exec_errno = 0;
  ssize_t got = 0;
  do {
    // Blocks until every write end is closed, which happens once the intermediate child has exited
    // and the grandchild's exec has succeeded, or until an errno arrives.
    got = read(pipe_fds[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Only a full errno counts as failure; end-of-file means the exec succeeded.
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    if (error) *error = std::strerror(exec_errno);
    return false;
  }
  return true;
}

PointerSettingsOutcome OpenPointerSettings() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  PointerSettingsOutcome outcome;
  for (const SettingsCommand& c : PointerSettingsCommands(desktop ? desktop : "")) {
    const std::string found = FindOnPath(c.program, path ? path : "/usr/local/bin:/usr/bin:/bin");
    if (found.empty()) continue;
    outcome.program = found;
    if (StartDetached(found, c.args, &outcome.error)) {
      outcome.kind = PointerSettingsOutcome::kStarted;
      return outcome;
    }
    outcome.kind = PointerSettingsOutcome::kFailed;  // the next one may still start
  }
  // kNoneFound when no program was found; otherwise kFailed with the last program tried and its
  // error.
  return outcome;
}

}  // namespace rodent
