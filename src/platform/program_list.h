#pragma once
// The programs running under /proc (or a folder laid out like it, for tests).
#include <optional>
#include <string>
#include <vector>

#include "common/running_program.h"

namespace rodent {

// Every process of this user that has an executable (kernel threads have
// none), with its start ticks and names. Processes that end while being read
// are left out.
std::vector<RunningProgram> ListRunningPrograms(const std::string& proc_root = "/proc");
// The same list, looked at again and again: a process already seen is not
// read again (its names and start do not change), so a look costs one
// reading of the folder. A process id used again within one look's interval
// by another program keeps the old names until the next new id; that is
// rare enough for choosing a profile.
class ProgramLister {
 public:
  explicit ProgramLister(std::string proc_root = "/proc") : root_(std::move(proc_root)) {}
  std::vector<RunningProgram> List();

 private:
  std::string root_;
  std::vector<RunningProgram> known_;  // sorted by pid
};

// One process; nothing when it is gone or not readable.
std::optional<RunningProgram> ReadRunningProgram(int pid, const std::string& proc_root = "/proc");

// The start ticks from the text of /proc/PID/stat (field 22, after the
// command name in parentheses, which may itself hold blanks and ")"); 0 when
// the text is not of that form.
std::uint64_t StartTicksFromStat(const std::string& stat);
// The file name of a path, for '/' and '\\' folders alike ("C:\\Games\\x.exe" -> "x.exe").
std::string ProgramFileName(const std::string& path);

}  // namespace rodent
