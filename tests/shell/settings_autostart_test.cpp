// "Start with the system" (281) and "start minimised" (282) on the settings
// page, against a private XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "build_info.h"
#include "common/text.h"
#include "pages/settings_page.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

// Checks the settings page's "start with the system" box (281) and "start minimised" box (282)
// against an autostart entry under a private configuration home. The fixture saves XDG_CONFIG_HOME
// and XDG_CONFIG_DIRS in SetUp, points both under root_, and restores them in TearDown. Each test
// writes or omits the entry before StartOnSettingsPage, since the page reads the boxes' state when
// it opens. Ticking and unticking are then checked on three sides: the boxes, the stored
// "autorun_minimize" setting and the entry file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SettingsAutostart : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Each variable's old value is recorded before setenv below overwrites it, so TearDown can
    // restore it or unset it if it was never set.
    for (auto& [name, old, had] : saved_) {
      const char* v = std::getenv(name);
      had = v != nullptr;
      if (v) old = v;
    }
    setenv("XDG_CONFIG_HOME", (root_ + "xdg").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ + "xdg-system").c_str(), 1);
  }
  void TearDown() override {
    // The shell is torn down before the environment is restored, so it never sees the user's real
    // configuration folders.
    ShellFixture::TearDown();
    for (auto& [name, old, had] : saved_) {
      if (had) setenv(name, old.c_str(), 1);
      else unsetenv(name);
    }
  }

  // RODENT_APP_ID is joined to the path by literal concatenation, so it has to expand to a string
  // literal.
  std::string Entry() const { return root_ + "xdg/autostart/" RODENT_APP_ID ".desktop"; }
  void WriteEntry(const std::string& text) {
    std::filesystem::create_directories(root_ + "xdg/autostart");
    std::ofstream(Entry()) << text;
  }
  // Starts and opens the settings page.
  void StartOnSettingsPage() {
    StartWith(DefaultMice);
    ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
    ASSERT_TRUE(window().FindControl(SettingsPage::kPageId)->IsVisible());
  }
  CCheckButton& Box(int id) { return *window().FindControlAs<CCheckButton>(id); }

  struct Saved {
    const char* name;
    std::string old;
    bool had;
  };
  // SetUp and TearDown both walk this array, so any variable added here is saved and restored too.
  Saved saved_[2] = {{"XDG_CONFIG_HOME", {}, false}, {"XDG_CONFIG_DIRS", {}, false}};
};

}  // namespace

TEST_F(SettingsAutostart, InitialStateComesFromTheEntry) {
  struct Case {
    const char* what;
    const char* entry;     // null: none
    const char* minimize;  // "autorun_minimize" stored before the start, or null
    bool autorun, minimized_enabled, minimized;
  } cases[] = {
      {"no entry", nullptr, "1", false, false, false},
      {"entry, not minimised", "[Desktop Entry]\nType=Application\nName=Rodent\nExec=rodent -autorun\n", "0", true, true,
       false},
      {"entry, minimised", "[Desktop Entry]\nType=Application\nName=Rodent\nExec=rodent -autorun\n", "1", true, true,
       true},
      {"entry switched off by the session", "[Desktop Entry]\nExec=rodent -autorun\nHidden=true\n", "1", false, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the whole folder keeps one case's entry from leaking into the next.
    std::filesystem::remove_all(root_ + "xdg");
    if (c.entry) WriteEntry(c.entry);
    // Written before the start, because the page takes "autorun_minimize" from the settings file
    // when it opens.
    if (c.minimize) FileSettings(root_ + "config/").Write("autorun_minimize", FromUtf8(c.minimize));
    StartOnSettingsPage();
    EXPECT_EQ(Box(281).GetCheck(), c.autorun);
    EXPECT_EQ(Box(282).IsEnabled(), c.minimized_enabled);
    EXPECT_EQ(Box(282).GetCheck(), c.minimized);
    // Resetting the session and backend lets the next case's StartOnSettingsPage start a fresh
    // window.
    session_.reset();
    backend_.reset();
  }
}

TEST_F(SettingsAutostart, TickingWritesTheEntryAndUntickingRemovesItAndResetsMinimised) {
  StartOnSettingsPage();
  ASSERT_FALSE(Box(281).GetCheck());
  // Click returns false on a disabled box, so this also proves 282 is disabled.
  EXPECT_FALSE(user_->Click(window(), SettingsId::kAutorunMinimized));  // disabled while autostart is off

  ASSERT_TRUE(user_->Click(window(), SettingsId::kAutorun));
  EXPECT_TRUE(Box(281).GetCheck());
  EXPECT_TRUE(Box(282).IsEnabled());
  EXPECT_TRUE(AutostartEnabled(RODENT_APP_ID));
  const std::string text = ReadAll(Entry());
  EXPECT_NE(text.find("\nExec=" + DesktopExecArgument(ExecutablePath()) + " -autorun\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=" RODENT_APP_ID "\n"), std::string::npos) << text;

  ASSERT_TRUE(user_->Click(window(), SettingsId::kAutorunMinimized));
  EXPECT_EQ(session_->settings().ReadInt("autorun_minimize"), 1);

  // Unticking resets "start minimised" even though it was ticked.
  ASSERT_TRUE(user_->Click(window(), SettingsId::kAutorun));
  EXPECT_FALSE(Box(281).GetCheck());
  EXPECT_FALSE(Box(282).GetCheck());
  EXPECT_FALSE(Box(282).IsEnabled());
  // Unticking 281 rewrites the stored flag to 0 and unticks 282, even though it was ticked above.
  EXPECT_EQ(session_->settings().ReadInt("autorun_minimize"), 0);
  EXPECT_FALSE(std::filesystem::exists(Entry()));
  EXPECT_FALSE(AutostartEnabled(RODENT_APP_ID));
}

TEST_F(SettingsAutostart, AnEntryThatCannotBeWrittenLeavesTheBoxUnticked) {
  // The configuration home is a file, so no autostart folder can be made.
  std::ofstream(root_ + "xdg") << "not a folder";
  StartOnSettingsPage();
  ASSERT_TRUE(user_->Click(window(), SettingsId::kAutorun));
  EXPECT_FALSE(Box(281).GetCheck());
  EXPECT_FALSE(Box(282).IsEnabled());
  // The failed write must leave the file at that path untouched.
  EXPECT_EQ(ReadAll(root_ + "xdg"), "not a folder");
}
