#include "platform/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

using namespace rodent;
using rodent::test::TempFolder;

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(FileSettings, ValuesSurviveAReopenAndNumbersReadAsDecimal) {
  TempFolder t;
  const std::string folder = t.str() + "cfg/Rodent";
  {
    FileSettings s(folder);
    EXPECT_FALSE(s.Read("LCID"));
    EXPECT_TRUE(s.WriteInt("LCID", 1031));
    EXPECT_TRUE(s.Write("exit_mode", u"1"));
    EXPECT_TRUE(s.Write("DeviceType", u"101"));
    EXPECT_TRUE(s.WriteInt("DeviceType", 2));  // replaced, not appended
  }
  FileSettings s(folder);
  EXPECT_EQ(s.ReadInt("LCID"), 1031);
  EXPECT_EQ(s.ReadInt("DeviceType"), 2);
  EXPECT_EQ(*s.Read("exit_mode"), u"1");
  // Missing and non-numeric values count as 0.
  EXPECT_EQ(s.ReadInt("autorun_minimize"), 0);
  EXPECT_TRUE(s.Write("autorun_minimize", u"abc"));
  EXPECT_EQ(s.ReadInt("autorun_minimize"), 0);
  EXPECT_EQ(Slurp(s.path()).find("DeviceType=101"), std::string::npos);
}

TEST(FileSettings, OpenOrCreateTellsTheThreeStates) {
  TempFolder t;
  FileSettings fresh(t.str() + "a/b");
  EXPECT_EQ(fresh.OpenOrCreate(), FileSettings::OpenResult::kCreated);
  EXPECT_EQ(fresh.OpenOrCreate(), FileSettings::OpenResult::kOpened);

  // The folder path is taken by a file: nothing can be created.
  std::ofstream(t.str() + "blocker") << "x";
  FileSettings blocked(t.str() + "blocker/sub");
  EXPECT_EQ(blocked.OpenOrCreate(), FileSettings::OpenResult::kFailed);
  EXPECT_FALSE(blocked.Write("LCID", u"1033"));
  EXPECT_FALSE(blocked.Read("LCID"));
}

TEST(FileSettings, TextValuesAndHandEditsAreKept) {
  TempFolder t;
  {
    std::ofstream out(t.str() + "settings.conf");
    out << "# edited by hand\r\n  LCID = 2052\r\nnonsense line\nexit_mode=0\nexit_mode=1\n";
  }
  FileSettings s(t.str());
  EXPECT_EQ(*s.Read("LCID"), u" 2052");  // the value as written; its number is 2052
  EXPECT_EQ(s.ReadInt("LCID"), 2052);
  EXPECT_EQ(s.ReadInt("exit_mode"), 1);  // the later line wins
  const std::u16string odd = u"a=b\\c\nd\u00e9\u4e2d";
  EXPECT_TRUE(s.Write("name", odd));
  EXPECT_EQ(*s.Read("name"), odd);
  EXPECT_EQ(s.ReadInt("LCID"), 2052);
  // Names that would break the file are refused.
  EXPECT_FALSE(s.Write("a=b", u"1"));
  EXPECT_FALSE(s.Write("", u"1"));
}

TEST(FileSettings, AWriteNeverLeavesAPartialFileOrTemporaries) {
  TempFolder t;
  FileSettings s(t.str());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.WriteInt("DeviceType", i));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(t.str())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(s.ReadInt("DeviceType"), 49);
}

TEST(FileSettings, UnreadableFileIsNeverOverwritten) {
  if (getuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder t;
  FileSettings s(t.str());
  ASSERT_TRUE(s.Write("LCID", u"1033"));
  chmod(s.path().c_str(), 0);
  EXPECT_FALSE(s.Write("exit_mode", u"1"));
  EXPECT_EQ(s.OpenOrCreate(), FileSettings::OpenResult::kFailed);
  chmod(s.path().c_str(), 0644);
  EXPECT_EQ(s.ReadInt("LCID"), 1033);
}

TEST(FileSettings, TwoProcessesWritingDifferentValuesLoseNothing) {
  TempFolder t;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileSettings s(t.str());
    for (int i = 0; i < 40; ++i) s.WriteInt("child" + std::to_string(i), i);
    _exit(0);
  }
  FileSettings s(t.str());
  for (int i = 0; i < 40; ++i) s.WriteInt("parent" + std::to_string(i), i);
  int status = 0;
  waitpid(child, &status, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(s.ReadInt("child" + std::to_string(i)), i);
    EXPECT_EQ(s.ReadInt("parent" + std::to_string(i)), i);
  }
}

// A file the program cannot read whole (too large, a FIFO, a folder) is never
// rewritten: a write fails and says why, and the file keeps every byte.
TEST(FileSettings, AFileNotReadWholeIsKeptAndTheReasonGiven) {
  TempFolder t;
  const std::string path = t.str() + "settings.conf";
  std::string big = "LCID=1031\n";
  while (big.size() <= FileSettings::kMaxBytes) big += "# padding padding padding padding padding padding\n";
  big += "exit_mode=1\n";
  std::ofstream(path) << big;
  {
    FileSettings s(t.str());
    EXPECT_EQ(s.OpenOrCreate(), FileSettings::OpenResult::kFailed);
    EXPECT_FALSE(s.Write("DeviceType", u"2"));
    EXPECT_EQ(s.problem(), path + " is larger than 1048576 bytes; it is left as it is and no setting is saved");
    EXPECT_FALSE(s.Read("LCID"));
  }
  EXPECT_EQ(Slurp(path), big);

  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // with no writer: must not block
  {
    FileSettings s(t.str());
    EXPECT_EQ(s.OpenOrCreate(), FileSettings::OpenResult::kFailed);
    EXPECT_FALSE(s.Write("DeviceType", u"2"));
    EXPECT_EQ(s.problem(), path + " is a FIFO, not a file; it is left as it is and no setting is saved");
  }
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  FileSettings s(t.str());
  EXPECT_FALSE(s.Write("DeviceType", u"2"));
  EXPECT_EQ(s.problem(), path + " is a folder; it is left as it is and no setting is saved");
}

// Comments, blank and malformed lines and repeated names stay where they are;
// only the line that counts is changed, and new names go to the end.
TEST(FileSettings, ARewriteKeepsEveryOtherLine) {
  TempFolder t;
  const std::string path = t.str() + "settings.conf";
  std::ofstream(path) << "# mine\r\nLCID=2052\n\n; old note\nexit_mode=0\njunk\nexit_mode=0\n";
  FileSettings s(t.str());
  EXPECT_TRUE(s.Write("exit_mode", u"1"));
  EXPECT_TRUE(s.Write("DeviceType", u"2"));
  EXPECT_EQ(Slurp(path), "# mine\r\nLCID=2052\n\n; old note\nexit_mode=0\njunk\nexit_mode=1\nDeviceType=2\n");
  EXPECT_EQ(s.ReadInt("exit_mode"), 1);
  EXPECT_EQ(s.problem(), "");
}

// The device type is written at every start: the same value again leaves the
// file alone (no rewrite), a new value still replaces it.
TEST(FileSettings, TheSameValueAgainDoesNotRewriteTheFile) {
  TempFolder t;
  FileSettings s(t.str());
  ASSERT_TRUE(s.Write("DeviceType", u"101"));
  ASSERT_TRUE(s.Write("exit_mode", u"1"));
  struct stat before {}, after {};
  ASSERT_EQ(stat(s.path().c_str(), &before), 0);
  EXPECT_TRUE(s.Write("DeviceType", u"101"));
  EXPECT_TRUE(s.WriteInt("exit_mode", 1));
  ASSERT_EQ(stat(s.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // a rewrite renames a new file over it
  EXPECT_TRUE(s.Write("DeviceType", u"2"));
  ASSERT_EQ(stat(s.path().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(s.ReadInt("DeviceType"), 2);
  EXPECT_EQ(s.ReadInt("exit_mode"), 1);
}

// Many lines (names all different) are read and rewritten whole; the file
// keeps them all in their order.
TEST(FileSettings, ManyLinesAreAllKept) {
  TempFolder t;
  const std::string path = t.str() + "settings.conf";
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "name" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  std::ofstream(path) << text;
  FileSettings s(t.str());
  EXPECT_EQ(s.ReadInt("name0"), 0);
  EXPECT_EQ(s.ReadInt("name29999"), 29999);
  EXPECT_TRUE(s.WriteInt("name15000", -1));
  text.replace(text.find("name15000=15000\n"), 16, "name15000=-1\n");
  EXPECT_EQ(Slurp(path), text);
}
