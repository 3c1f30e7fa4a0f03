/*
 * Lists the current user's processes by walking a /proc-style folder. UserPids collects the
 * numeric entries owned by the real user id, and ReadRunningProgram turns one entry's exe link,
 * comm, cmdline and stat into a RunningProgram. ListRunningPrograms joins the two in folder order.
 * ProgramLister keeps the previous look in known_, sorted by pid, and on each List reuses the
 * entry of every pid still present, so only new pids cost file reads. A process that disappears
 * between being listed and being read yields no entry.
 */
#include "platform/program_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace rodent {

namespace {

// A small /proc file in one read; empty when it cannot be read.
std::string ReadSmall(const std::string& path) {
  // Any open failure, such as a process that has just ended or a file not readable by this user,
  // gives the empty string, which callers treat as "nothing known".
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::array<char, 4096> buffer{};
  std::string text;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // The loop stops after the read that brings the text to 4096 bytes or more. A first short read
    // of 100 bytes followed by a full one therefore returns 4196 bytes, so the cap is soft.
    if (text.size() >= 4096) break;
  }
  ::close(fd);
  return text;
}

// Keeps names in the order they are first offered and drops empty ones and repeats. An exe
// "firefox", a comm "firefox" and an argv[0] "/usr/lib/firefox/firefox" leave the single name
// "firefox".
void AddName(std::vector<std::string>& names, std::string name) {
  if (name.empty()) return;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::string ProgramFileName(const std::string& path) {
  // A path without any separator is returned whole, and one ending in a separator ("/usr/bin/")
  // gives the empty string.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t StartTicksFromStat(const std::string& stat) {
  // The last ')' is used, so a command name such as "a) b" cannot be mistaken for the end of the
  // name field.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the command: 3 state, 4 ppid, ... 22 starttime.
  std::size_t pos = close + 1;
  // Each pass skips blanks and finds where the current field ends. For "12 (x) S 1 ..." the first
  // field after ')' is "S", counted as field 3.
  for (int field = 3; field <= 22; ++field) {
    while (pos < stat.size() && stat[pos] == ' ') ++pos;
    const std::size_t end = stat.find(' ', pos);
    if (field == 22) {
      const std::string value = stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // Anything but plain digits, for example "-5" or an empty field, counts as malformed and
      // gives 0.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return 0;
      return std::strtoull(value.c_str(), nullptr, 10);
    }
    // Text that ends before field 22 has no start time.
    if (end == std::string::npos) return 0;
    pos = end;
  }
  return 0;
}

std::optional<RunningProgram> ReadRunningProgram(int pid, const std::string& proc_root) {
  const std::string folder = proc_root + "/" + std::to_string(pid);
  RunningProgram p;
  p.pid = pid;
  std::array<char, 4096> target{};
  // readlink does not add a terminator and fails for kernel threads, foreign processes and ended
  // ones. In those cases no name comes from the executable.
  const ssize_t n = ::readlink((folder + "/exe").c_str(), target.data(), target.size() - 1);
  if (n > 0) {
    std::string exe(target.data(), static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    // Linux appends " (deleted)" to the link of an executable whose file was removed or replaced.
    // It is cut off so the name still matches the program.
    if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      exe.resize(exe.size() - kDeleted.size());
    }
    AddName(p.names, ProgramFileName(exe));
  }
  std::string comm = ReadSmall(folder + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  const std::string cmdline = ReadSmall(folder + "/cmdline");
  // Kernel threads have no command line and no executable.
  if (cmdline.empty() && p.names.empty()) return std::nullopt;
  AddName(p.names, comm);
  // cmdline holds the arguments separated by NULs, so the text before the first NUL is argv[0].
  // With no NUL the whole text is used.
  AddName(p.names, ProgramFileName(cmdline.substr(0, cmdline.find('\0'))));
  p.start = StartTicksFromStat(ReadSmall(folder + "/stat"));
  // Even a user process can end up nameless, for instance when comm is unreadable and argv[0] is
  // empty.
  if (p.names.empty()) return std::nullopt;
  return p;
}

namespace {

// The process ids of this user under `proc_root`, in folder order.
std::vector<int> UserPids(const std::string& proc_root) {
  std::vector<int> pids;
  DIR* dir = ::opendir(proc_root.c_str());
  if (dir == nullptr) return pids;
  const uid_t me = ::getuid();
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Only names beginning with 1 to 9 can be process ids, which skips ".", "..", "self" and the
    // other non-process entries.
    if (name[0] < '1' || name[0] > '9') continue;
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    // Trailing non-digits such as "12abc", and values that do not fit an int, are not process ids.
    if (*end != '\0' || pid <= 0 || pid > 0x7FFFFFFF) continue;
    struct stat st {};
    // A process that ended after readdir makes fstatat fail and is skipped. Ownership is taken
    // from the folder's owner.
    if (::fstatat(::dirfd(dir), name, &st, 0) != 0 || st.st_uid != me) continue;
    pids.push_back(static_cast<int>(pid));
  }
  ::closedir(dir);
  return pids;
}

}  // namespace

// Every process is read afresh on each call. ProgramLister avoids that cost for repeated looks.
std::vector<RunningProgram> ListRunningPrograms(const std::string& proc_root) {
  std::vector<RunningProgram> list;
  for (int pid : UserPids(proc_root)) {
    if (std::optional<RunningProgram> p = ReadRunningProgram(pid, proc_root)) list.push_back(std::move(*p));
  }
  return list;
}

std::vector<RunningProgram> ProgramLister::List() {
  std::vector<int> pids = UserPids(root_);
  // Sorting makes both pids and known_ ascend, so a single forward cursor over known_ finds every
  // reusable entry in one merge pass.
  std::sort(pids.begin(), pids.end());
  std::vector<RunningProgram> now;
  now.reserve(pids.size());
  auto old = known_.begin();
  for (int pid : pids) {
    while (old != known_.end() && old->pid < pid) ++old;
    if (old != known_.end() && old->pid == pid) {
      // Moving out of known_ is fine because known_ is replaced as a whole below.
      now.push_back(std::move(*old));
    } else if (std::optional<RunningProgram> p = ReadRunningProgram(pid, root_)) {
      now.push_back(std::move(*p));
    }
  }
  // known_ gets a copy because now is also returned. It stays sorted since it was built in pid
  // order.
  known_ = now;
  return now;
}

}  // namespace rodent
