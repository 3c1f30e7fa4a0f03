// The running programs, read from a folder laid out like /proc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/program_list.h"
#include "support/temp_folder.h"

using namespace rodent;

namespace {

void Write(const std::string& path, const std::string& text) {
  // Binary mode writes the text byte for byte, the NULs of cmdline included.
  std::ofstream(path, std::ios::binary) << text;
}

// A process folder: exe link (may dangle), comm, cmdline (NUL-separated), stat.
void AddProcess(const std::string& root, int pid, const std::string& exe, const std::string& comm,
                const std::string& cmdline, const std::string& stat) {
  const std::string folder = root + std::to_string(pid);
  std::filesystem::create_directories(folder);
  // An empty exe makes no link at all, as for a kernel thread.
  if (!exe.empty()) std::filesystem::create_symlink(exe, folder + "/exe");
  Write(folder + "/comm", comm + "\n");
  Write(folder + "/cmdline", cmdline);
  Write(folder + "/stat", stat);
}

// Builds a stat line with the start ticks in field 22: pid, "(comm)", state S, fields 4 to 21 as
// zeros, the start, then two more zeros; Stat(1, "x", 77) gives a line from which
// StartTicksFromStat reads 77.
std::string Stat(int pid, const std::string& comm, unsigned long long start) {
  std::string s = std::to_string(pid) + " (" + comm + ") S";
  for (int field = 4; field <= 21; ++field) s += " 0";
  return s + " " + std::to_string(start) + " 0 0\n";
}

TEST(ProgramList, NamesStartTicksAndWhatIsLeftOut) {
  test::TempFolder proc;
  // The length 23 keeps both NULs: 14 bytes of path, a NUL, 7 of "-silent", a NUL.
  AddProcess(proc.str(), 100, "/usr/bin/steam", "steam", std::string("/usr/bin/steam\0-silent\0", 23),
             Stat(100, "steam", 4000));
  // A Windows game through a compatibility layer: its own name is the first argument's.
  AddProcess(proc.str(), 200, "/usr/bin/wine64-preloader", "Game.exe",
             std::string("C:\\Games\\Game.exe\0", 18), Stat(200, "Game.exe", 9000));
  // A command name with blanks and ")" does not shift the fields.
  AddProcess(proc.str(), 300, "/opt/x (deleted)", "a) b", std::string("x\0", 2), Stat(300, "a) b", 12345));
  // Of the six folders only three are expected back: pid 2 has no exe link, and "self" and "400x"
  // are not plain numbers.
  AddProcess(proc.str(), 2, "", "kthreadd", "", Stat(2, "kthreadd", 1));  // a kernel thread
  std::filesystem::create_directories(proc.str() + "self");
  std::filesystem::create_directories(proc.str() + "400x");

  std::vector<RunningProgram> list = ListRunningPrograms(proc.str());
  // Sorted by pid so the checks below do not rest on the order in which the folders are listed.
  std::sort(list.begin(), list.end(), [](const RunningProgram& a, const RunningProgram& b) { return a.pid < b.pid; });
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pid, 100);
  EXPECT_EQ(list[0].start, 4000u);
  EXPECT_EQ(list[0].names, (std::vector<std::string>{"steam"}));
  // Pid 200 gives the preloader's file name, then the first argument's name split at the
  // backslash.
  EXPECT_EQ(list[1].names, (std::vector<std::string>{"wine64-preloader", "Game.exe"}));
  // The start still comes out as 12345 although the command name holds ") ", which would shift a
  // count of blank-separated fields.
  EXPECT_EQ(list[2].start, 12345u);
  EXPECT_EQ(list[2].names, (std::vector<std::string>{"x", "a) b"}));

  EXPECT_FALSE(ReadRunningProgram(999, proc.str()).has_value());  // gone
}

TEST(ProgramList, ListerReadsOnlyNewProcessesAndForgetsEndedOnes) {
  test::TempFolder proc;
  AddProcess(proc.str(), 100, "/usr/bin/steam", "steam", std::string("steam\0", 6), Stat(100, "steam", 1));
  ProgramLister lister(proc.str());
  ASSERT_EQ(lister.List().size(), 1u);
  // A process already seen is not read again: changing its files changes nothing.
  Write(proc.str() + "100/comm", "renamed\n");
  AddProcess(proc.str(), 50, "/usr/bin/game", "game", std::string("game\0", 5), Stat(50, "game", 9));
  std::vector<RunningProgram> list = lister.List();
  ASSERT_EQ(list.size(), 2u);
  // Not sorted here: the test expects List to give pid 50 before pid 100.
  EXPECT_EQ(list[0].names, (std::vector<std::string>{"game"}));
  EXPECT_EQ(list[1].names, (std::vector<std::string>{"steam"}));
  // Once its folder is gone, pid 50 drops out of the next List.
  std::filesystem::remove_all(proc.str() + "50");
  list = lister.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pid, 100);
}

TEST(ProgramList, StatFieldsAndFileNames) {
  EXPECT_EQ(StartTicksFromStat(Stat(1, "x", 77)), 77u);
  // A line cut short before field 22, or one without the parenthesised name, gives 0.
  EXPECT_EQ(StartTicksFromStat("1 (x) S 0 0"), 0u);  // cut short
  EXPECT_EQ(StartTicksFromStat("garbage"), 0u);
  EXPECT_EQ(ProgramFileName("/usr/bin/steam"), "steam");
  EXPECT_EQ(ProgramFileName("C:\\Games\\Game.exe"), "Game.exe");
  EXPECT_EQ(ProgramFileName("plain"), "plain");
}

TEST(ProgramList, TheRealProcHoldsThisTest) {
  bool found = false;
  // With no root given, the real /proc is read, and it must hold this test's own pid.
  for (const RunningProgram& p : ListRunningPrograms()) found = found || p.pid == getpid();
  EXPECT_TRUE(found);
}

}  // namespace
