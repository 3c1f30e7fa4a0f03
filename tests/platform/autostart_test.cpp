/*
 * Tests the autostart functions against a private configuration home and two system folders, both
 * set through the XDG variables. The tests cover where the folders are resolved, how program paths
 * are quoted for the Exec key, and how the user entry is written, replaced and removed. They also
 * cover how Hidden and X-GNOME-Autostart-enabled in user and system entries decide whether
 * autostart counts as on, and that failed writes leave nothing behind. The fixture saves both
 * variables in SetUp and restores or unsets them in TearDown, so each test sees only its own
 * temporary folder.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/paths.h"
#include "support/temp_folder.h"

using namespace rodent;
using rodent::test::TempFolder;

namespace {

// Used both as the entry's file name (kId + ".desktop") and, as the expected text shows, as the
// Icon value of the written entry.
const std::string kId = "io.example.Mouse";

// A missing file yields an empty string, because the failed stream gives an empty iterator range,
// so find() on it returns npos rather than throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
  // Parent folders are created first, because the table test removes all three folders before
  // writing each case's entries.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A private XDG_CONFIG_HOME and XDG_CONFIG_DIRS (two system folders) for one
// test; the old values come back afterwards.
class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The paths below append names such as "home" directly to t_.str(), so it is used as a folder
    // prefix and must not be empty.
    ASSERT_FALSE(t_.str().empty());
    Save("XDG_CONFIG_HOME", &old_home_, &had_home_);
    Save("XDG_CONFIG_DIRS", &old_dirs_, &had_dirs_);
    setenv("XDG_CONFIG_HOME", (t_.str() + "home").c_str(), 1);
    // The relative middle entry must be dropped: FoldersFollowTheXdgVariables expects only sys1
    // and sys2.
    setenv("XDG_CONFIG_DIRS", (t_.str() + "sys1:relative/ignored:" + t_.str() + "sys2").c_str(), 1);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", old_home_, had_home_);
    Restore("XDG_CONFIG_DIRS", old_dirs_, had_dirs_);
  }
  // Records whether the variable existed, so Restore can unset one that was absent instead of
  // leaving it set to an empty string.
  static void Save(const char* name, std::string* old, bool* had) {
    const char* v = std::getenv(name);
    *had = v != nullptr;
    if (v) *old = v;
  }
  static void Restore(const char* name, const std::string& old, bool had) {
    if (had) setenv(name, old.c_str(), 1);
    else unsetenv(name);
  }
  std::string UserEntry() const { return t_.str() + "home/autostart/" + kId + ".desktop"; }
  std::string SystemEntry(int n) const {
    return t_.str() + "sys" + std::to_string(n) + "/autostart/" + kId + ".desktop";
  }
  // Files in the user's autostart folder other than the entry (left-over temporaries).
  int StrayFiles() const {
    // directory_iterator throws if the autostart folder is missing, so this is only called after
    // the folder is known to exist.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(t_.str() + "home/autostart")) {
      if (e.path().string() != UserEntry()) ++n;
    }
    return n;
  }

  TempFolder t_;
  std::string old_home_, old_dirs_;
  bool had_home_ = false, had_dirs_ = false;
};

}  // namespace

TEST_F(Autostart, FoldersFollowTheXdgVariables) {
  EXPECT_EQ(UserAutostartFolder(), t_.str() + "home/autostart/");
  EXPECT_EQ(AutostartEntryPath(kId), UserEntry());
  EXPECT_EQ(SystemAutostartFolders(),
            (std::vector<std::string>{t_.str() + "sys1/autostart/", t_.str() + "sys2/autostart/"}));
  // A relative XDG_CONFIG_HOME falls back to $HOME/.config, and an empty XDG_CONFIG_DIRS falls
  // back to /etc/xdg.
  setenv("XDG_CONFIG_HOME", "not/absolute", 1);
  setenv("XDG_CONFIG_DIRS", "", 1);
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && home[0] == '/');
  // A slash is added only when HOME lacks one: with HOME "/home/ann" the expected result is
  // "/home/ann/.config/autostart/".
  EXPECT_EQ(UserAutostartFolder(), std::string(home) + (std::string(home).back() == '/' ? "" : "/") + ".config/autostart/");
  EXPECT_EQ(SystemAutostartFolders(), std::vector<std::string>{"/etc/xdg/autostart/"});
}

TEST(AutostartExec, ProgramPathsAreQuotedAndEscapedForTheExecKey) {
  struct Case {
    const char* path;
    const char* exec;  // as it appears in the file
  } cases[] = {
      {"/usr/bin/rodent", "/usr/bin/rodent"},
      {"/opt/my-app_1.2/rodent+x", "/opt/my-app_1.2/rodent+x"},
      {"/home/ann/My Programs/rodent", "\"/home/ann/My Programs/rodent\""},
      // Inside quotes " ` $ \ get a backslash; then every backslash is doubled
      // by the string escaping of the file.
      {"/tmp/a\"b/rodent", "\"/tmp/a\\\\\"b/rodent\""},
      {"/tmp/$HOME/`x`/rodent", "\"/tmp/\\\\$HOME/\\\\`x\\\\`/rodent\""},
      {"/tmp/back\\slash/rodent", "\"/tmp/back\\\\\\\\slash/rodent\""},
      {"/tmp/it's/rodent", "\"/tmp/it's/rodent\""},
      {"/tmp/100%/rodent", "/tmp/100%%/rodent"},           // % is a field code otherwise
      {"/tmp/100% sure/rodent", "\"/tmp/100%% sure/rodent\""},
      {"/tmp/tab\there/rodent", "\"/tmp/tab\\there/rodent\""},  // a tab is written as \t
  };
  // Each expected value is the raw text after "Exec=". Trace for "/tmp/a\"b/rodent": the quote
  // becomes \" inside the quotes, then that backslash is doubled, giving "/tmp/a\\"b/rodent" in
  // the file. A % is doubled even when no quotes are needed.
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
}

// Enable creates the missing folder and writes the fixed set of keys, with " -autorun" appended to
// Exec. Disable removes the file and still reports success when the entry is already gone.
TEST_F(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
  EXPECT_FALSE(AutostartEnabled(kId));
  ASSERT_TRUE(EnableAutostart(kId, "Rodent", "/usr/bin/rodent"));  // the folder is created
  EXPECT_TRUE(AutostartEnabled(kId));
  EXPECT_EQ(ReadAll(UserEntry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Rodent\n"
            "Exec=/usr/bin/rodent -autorun\n"
            "Icon=io.example.Mouse\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // A second start from elsewhere replaces the entry as a whole.
  ASSERT_TRUE(EnableAutostart(kId, "Rodent", "/opt/Rodent App/bin/rodent"));
  // The second program path contains a space, so it appears quoted in Exec.
  EXPECT_NE(ReadAll(UserEntry()).find("\nExec=\"/opt/Rodent App/bin/rodent\" -autorun\n"), std::string::npos);
  EXPECT_EQ(ReadAll(UserEntry()).find("/usr/bin/rodent"), std::string::npos);
  // Replacing the entry must leave no temporary file beside it.
  EXPECT_EQ(StrayFiles(), 0);
  EXPECT_TRUE(DisableAutostart(kId, "Rodent"));
  EXPECT_FALSE(AutostartEnabled(kId));
  EXPECT_FALSE(std::filesystem::exists(UserEntry()));
  EXPECT_TRUE(DisableAutostart(kId, "Rodent"));  // already off
}

TEST_F(Autostart, TheWrittenEntryIsAValidDesktopEntry) {
  // desktop-file-validate is optional; without it, the test skips instead of failing.
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/deps installs it)";
  }
  for (const char* program : {"/usr/bin/rodent", "/home/ann/My \"Apps\"/$x/100% `y`\\z/rodent"}) {
    // The newline in the name and the quote, $, %, backtick and backslash in the second path all
    // have to be escaped for the validator to accept the file.
    ASSERT_TRUE(EnableAutostart(kId, "Rodent\nPro", program));
    // The entry path goes inside single quotes for the shell, which only works while the temporary
    // path contains no single quote.
    const std::string cmd = "desktop-file-validate '" + UserEntry() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << program << "\n" << ReadAll(UserEntry());
  }
}

// These cases show the rules: a user entry shadows the system ones, and the first system folder
// shadows the second. Hidden=true or X-GNOME-Autostart-enabled=false switches an entry off only
// inside [Desktop Entry], and spaces around "=" are accepted.
TEST_F(Autostart, EntriesThatSwitchThemselvesOffAndSystemEntries) {
  struct Case {
    const char* what;
    const char* user;     // user entry text, or null
    const char* system1;  // first system folder
    const char* system2;  // second system folder
    bool enabled;
  } cases[] = {
      {"nothing anywhere", nullptr, nullptr, nullptr, false},
      {"user entry", "[Desktop Entry]\nExec=x\n", nullptr, nullptr, true},
      {"user entry hidden", "[Desktop Entry]\nExec=x\nHidden=true\n", nullptr, nullptr, false},
      {"user entry switched off by GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", nullptr, nullptr, false},
      {"Hidden in another group counts not", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", nullptr,
       nullptr, true},
      {"system entry only", nullptr, "[Desktop Entry]\nExec=x\n", nullptr, true},
      {"second system folder", nullptr, nullptr, "[Desktop Entry]\nExec=x\n", true},
      {"first system folder hides the second", nullptr, "[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\nExec=x\n",
       false},
      {"user entry hides the system one", "[Desktop Entry]\nHidden = true\n", "[Desktop Entry]\nExec=x\n", nullptr,
       false},
  };
  for (const auto& c : cases) {
    // All three folders are cleared for every case, so one case's entries cannot decide the next.
    std::filesystem::remove_all(t_.str() + "home");
    std::filesystem::remove_all(t_.str() + "sys1");
    std::filesystem::remove_all(t_.str() + "sys2");
    if (c.user) WriteText(UserEntry(), c.user);
    if (c.system1) WriteText(SystemEntry(1), c.system1);
    if (c.system2) WriteText(SystemEntry(2), c.system2);
    EXPECT_EQ(AutostartEnabled(kId), c.enabled) << c.what;
  }
}

// With only a system entry present, Disable writes a user entry with Hidden=true to shadow it. A
// later Enable writes a fresh entry without Hidden.
TEST_F(Autostart, DisableHidesAShippedSystemEntry) {
  WriteText(SystemEntry(2), "[Desktop Entry]\nType=Application\nName=Rodent\nExec=rodent -autorun\n");
  ASSERT_TRUE(AutostartEnabled(kId));
  EXPECT_TRUE(DisableAutostart(kId, "Rodent"));
  EXPECT_FALSE(AutostartEnabled(kId));
  EXPECT_NE(ReadAll(UserEntry()).find("\nHidden=true\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(SystemEntry(2)));  // never touched
  ASSERT_TRUE(EnableAutostart(kId, "Rodent", "/usr/bin/rodent"));
  EXPECT_TRUE(AutostartEnabled(kId));
  EXPECT_EQ(ReadAll(UserEntry()).find("Hidden"), std::string::npos);
}

TEST_F(Autostart, AFolderThatCannotBeWrittenIsReportedAndChangesNothing) {
  // The configuration home is a file: no autostart folder can be made.
  WriteText(t_.str() + "home", "not a folder");
  // The configuration home is a regular file, so creating the autostart folder fails; the file's
  // content must stay untouched.
  EXPECT_FALSE(EnableAutostart(kId, "Rodent", "/usr/bin/rodent"));
  EXPECT_FALSE(AutostartEnabled(kId));
  EXPECT_EQ(ReadAll(t_.str() + "home"), "not a folder");
  // The entry's name is taken by a folder: the entry cannot replace it, and
  // autostart stays off.
  std::filesystem::remove(t_.str() + "home");
  std::filesystem::create_directories(UserEntry());
  // A directory occupies the entry's path, so the write cannot replace it, and no temporary file
  // may remain.
  EXPECT_FALSE(EnableAutostart(kId, "Rodent", "/usr/bin/rodent"));
  EXPECT_FALSE(AutostartEnabled(kId));
  EXPECT_EQ(StrayFiles(), 0);
  EXPECT_FALSE(DisableAutostart(kId, "Rodent"));  // a folder is not removed
  // Empty id or program: nothing is written.
  std::filesystem::remove_all(t_.str() + "home");
  EXPECT_FALSE(EnableAutostart("", "Rodent", "/usr/bin/rodent"));
  EXPECT_FALSE(EnableAutostart(kId, "Rodent", ""));
  // Checks that an empty id did not produce a file named just ".desktop".
  EXPECT_FALSE(std::filesystem::exists(t_.str() + "home/autostart/.desktop"));
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
  const std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(IsFile(path));
  // ExecutableFolder is the executable's path with the file name removed and the trailing slash
  // kept.
  EXPECT_EQ(ExecutableFolder() + std::filesystem::path(path).filename().string(), path);
}
