// Finding and starting the desktop's mouse settings program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/pointer_settings.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace rodent {
namespace {

namespace fs = std::filesystem;

TEST(PointerSettings, ProgramsAreFoundOnlyWhereTheyCanRun) {
  test::TempFolder dir;
  const std::string a = dir.str() + "a", b = dir.str() + "b";
  fs::create_directories(a);
  fs::create_directories(b);
  auto make = [](const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), mode);
  };
  make(a + "/tool", 0644);            // not executable: skipped
  make(b + "/tool", 0755);
  fs::create_directories(a + "/folder");  // a folder is no program
  make(b + "/folder", 0755);
  struct Row {
    std::string program, path, found;
  } rows[] = {
      {"tool", a + ":" + b, b + "/tool"},
      {"tool", a, ""},
      {"folder", a + ":" + b, b + "/folder"},
      {"missing", a + ":" + b, ""},
      {"../b/tool", a, ""},  // a name with a folder is not looked up
      {"", a + ":" + b, ""},
      {"tool", "::" + b, b + "/tool"},
  };
  for (const Row& row : rows) EXPECT_EQ(FindOnPath(row.program, row.path), row.found) << row.program << " in " << row.path;
}

TEST(PointerSettings, TheCurrentDesktopsPanelComesFirst) {
  struct Row {
    const char* desktop;
    const char* first;
  } rows[] = {{"GNOME", "gnome-control-center"}, {"KDE", "systemsettings"},   {"ubuntu:GNOME", "gnome-control-center"},
              {"kde", "systemsettings"},         {"XFCE", "xfce4-mouse-settings"}, {"", "gnome-control-center"},
              {"Unknown", "gnome-control-center"}};
  for (const Row& row : rows) {
    const auto commands = PointerSettingsCommands(row.desktop);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().program, row.first) << row.desktop;
    // Every command is offered once whatever the desktop.
    EXPECT_EQ(commands.size(), PointerSettingsCommands("").size());
  }
}

TEST(PointerSettings, StartDetachedReportsAFailedStartAndLeavesNoChild) {
  test::TempFolder dir;
  const std::string out = dir.str() + "out";
  std::string error;
  ASSERT_TRUE(StartDetached("/bin/sh", {"-c", "echo started > '" + out + "'"}, &error)) << error;
  // The shell makes the file before it writes the line: wait for the line.
  std::string line;
  test::WaitFor([&] {
    std::ifstream in(out);
    return std::getline(in, line) && line == "started";
  });
  EXPECT_EQ(line, "started");
  // The started program is not our child: nothing is left to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);

  error.clear();
  EXPECT_FALSE(StartDetached(dir.str() + "missing", {}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace rodent
