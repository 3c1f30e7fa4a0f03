#pragma once
// A running program as the profile rules see it.
#include <cstdint>
#include <string>
#include <vector>

namespace rodent {

// Its process id, its start time (the kernel's start ticks; only the order
// matters) and the names it goes by: the file name of its executable, its
// command name, and the file name of its first argument (a script, a Windows
// program started through a compatibility layer).
struct RunningProgram {
  int pid = 0;
  std::uint64_t start = 0;
  std::vector<std::string> names;
};

// The window in front: its process (0 when the window does not tell) and the
// class names it gives itself (X11's WM_CLASS instance and class), which also
// name programs that do not tell their process.
struct FrontWindow {
  int pid = 0;
  std::vector<std::string> classes;
  bool operator==(const FrontWindow&) const = default;
};

}  // namespace rodent
