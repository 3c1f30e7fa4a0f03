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
// One process; nothing when it is gone or not readable.
std::optional<RunningProgram> ReadRunningProgram(int pid, const std::string& proc_root = "/proc");

// The start ticks from the text of /proc/PID/stat (field 22, after the
// command name in parentheses, which may itself hold blanks and ")"); 0 when
// the text is not of that form.
std::uint64_t StartTicksFromStat(const std::string& stat);
// The file name of a path, for '/' and '\\' folders alike ("C:\\Games\\x.exe" -> "x.exe").
std::string ProgramFileName(const std::string& path);

}  // namespace rodent
