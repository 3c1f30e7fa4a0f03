// On a desktop without a notification area: closing the window keeps Rodent
// following programs in the background while some profile names one, a second
// start shows the window again, and the user can quit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "app_follow_fixture.h"
#include "common/texts.h"
#include "pages/settings_page.h"
#include "platform/app_settings.h"
#include "platform/settings_file.h"
#include "shell/main_frame.h"

namespace rodent::test {
namespace {

class BackgroundFollow : public AppFollowTest {
 protected:
  void SetUp() override {
    AppFollowTest::SetUp();
    tray_ = false;
    // The autostart entry goes to a private folder.
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home) saved_config_home_ = home;
    setenv("XDG_CONFIG_HOME", (root_ + "xdg").c_str(), 1);
  }
  void TearDown() override {
    AppFollowTest::TearDown();
    if (saved_config_home_) {
      setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // A rule stored by an earlier run (before the window reads anything).
  void StoreRule(int profile, const std::u16string& programs) {
    SettingsDb db;
    ASSERT_TRUE(SettingsDb::EnsureDataFolder(root_ + "data/"));
    ASSERT_TRUE(db.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
    ASSERT_GT(db.EnsureProfiles(), 0);
    ASSERT_TRUE(db.SetProfileApp(profile, programs));
  }
  void StoreSetting(const std::string& name, const std::u16string& value) {
    FileSettings stored(root_ + "config/");
    ASSERT_NE(stored.OpenOrCreate(), FileSettings::OpenResult::kFailed);
    ASSERT_TRUE(stored.Write(name, value));
  }
  // The window is gone from the screen but the program runs on.
  bool InBackground() { return !window().closed() && !window().IsVisible(); }
  int BackgroundNotices() {
    const std::u16string told = Manager::GetDeviceName() + u": " + LanText(text::kBackgroundNotice);
    int n = 0;
    for (const std::u16string& note : backend_->Notifications()) n += note == told;
    return n;
  }
  void Quit() {
    ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
    ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kQuit)));
    ASSERT_TRUE(WaitFor([&] { return window().closed(); }));
  }

  std::optional<std::string> saved_config_home_;
};

TEST_F(BackgroundFollow, ClosingWithARuleKeepsFollowingUntilTheUserQuits) {
  sources_.front_known = true;
  sources_.running = {{10, 1, {"game"}}, {11, 2, {"editor"}}};
  Start();
  SetRule(3, u"game");
  ASSERT_EQ(window().app_follow()->mode(), AppFollow::Mode::kFrontWindow);

  ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
  Pump();
  ASSERT_TRUE(InBackground());
  EXPECT_EQ(BackgroundNotices(), 1);  // said the first time
  EXPECT_EQ(session_->settings().Read(kBackgroundNoticeSetting), u"1");

  // The game comes to the front: the profile follows, and the switch is told.
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({10, {}});
  ASSERT_TRUE(Switched(3));
  EXPECT_EQ(backend_->Notifications().back(), u"Mouse profile switched: Profile 3 (game)");

  // Starting Rodent again shows the window; closing it again says nothing new.
  ASSERT_TRUE(SecondStartMeetsTheFirst());
  ASSERT_TRUE(WaitFor([&] { return window().IsVisible(); }));
  // The desktop's own close (Alt+F4) does what the close button does.
  window().PostWindowMessage(wm::kClose);
  Pump();
  ASSERT_TRUE(InBackground());
  EXPECT_EQ(BackgroundNotices(), 1);

  // Back in the window, the settings page's "Quit Rodent" ends it.
  window().PostWindowMessage(kMsgActivate);
  ASSERT_TRUE(WaitFor([&] { return window().IsVisible(); }));
  Quit();

  // The next run remembers that it was said.
  session_.reset();
  backend_.reset();
  Start();
  ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
  Pump();
  EXPECT_TRUE(InBackground());
  EXPECT_EQ(BackgroundNotices(), 0);
}

// What the close button does, by the desktop and the user's choices.
TEST_F(BackgroundFollow, CloseEndsRodentUnlessItHasSomethingToDoInTheBackground) {
  const struct {
    const char* what;
    bool tray;
    bool rule;
    const char16_t* keep;       // stored "follow_in_background"; null: never chosen
    const char16_t* exit_mode;  // stored; null: never chosen
    bool runs_on;
  } cases[] = {
      {"no tray, a rule", false, true, nullptr, nullptr, true},
      {"no tray, no rule", false, false, nullptr, nullptr, false},
      {"no tray, a rule, following after close turned off", false, true, u"0", nullptr, false},
      {"no tray, no rule, hiding chosen earlier on a desktop with a tray", false, false, nullptr, u"1", false},
      {"a tray, a rule, exit when closed", true, true, nullptr, u"0", false},
      {"a tray, hide when closed", true, false, nullptr, u"1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ + "config");
    std::filesystem::remove_all(root_ + "data");
    if (c.keep) StoreSetting(kFollowInBackgroundSetting, c.keep);
    if (c.exit_mode) StoreSetting("exit_mode", c.exit_mode);
    if (c.rule) StoreRule(2, u"game");
    tray_ = c.tray;
    StartWith(DefaultMice);
    ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
    Pump();
    EXPECT_EQ(!window().closed(), c.runs_on);
    EXPECT_FALSE(window().IsVisible());
    // Only going to the background without a tray is told.
    EXPECT_EQ(BackgroundNotices(), c.runs_on && !c.tray ? 1 : 0);
    session_.reset();
    backend_.reset();
  }
}

// A start with -hide, or at log-in with "start minimised", without a tray:
// in the background while some profile names a program, else the window shows.
TEST_F(BackgroundFollow, AHiddenStartStaysInTheBackgroundOnlyToFollowPrograms) {
  const struct {
    const char* what;
    bool hide, autorun, rule;
    const char16_t* keep;
    bool visible;
  } cases[] = {
      {"at log-in, minimised, a rule", false, true, true, nullptr, false},
      {"-hide, a rule", true, false, true, nullptr, false},
      {"at log-in, minimised, no rule", false, true, false, nullptr, true},
      {"at log-in, minimised, following after close turned off", false, true, true, u"0", true},
      {"from the menu, a rule", false, false, true, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ + "config");
    std::filesystem::remove_all(root_ + "data");
    StoreSetting("autorun_minimize", u"1");
    if (c.keep) StoreSetting(kFollowInBackgroundSetting, c.keep);
    if (c.rule) StoreRule(2, u"game");
    hide_ = c.hide;
    adjust_options_ = [&](ShellOptions& o) { o.autorun = c.autorun; };
    StartWith(DefaultMice);
    EXPECT_EQ(window().IsVisible(), c.visible);
    EXPECT_FALSE(window().closed());
    EXPECT_EQ(BackgroundNotices(), c.visible ? 0 : 1);
    session_.reset();
    backend_.reset();
  }
}

// rodent --quit: the exit request on the instance socket ends a Rodent that
// runs in the background.
TEST_F(BackgroundFollow, TheExitRequestEndsRodentInTheBackground) {
  Start();
  SetRule(2, u"game");
  ASSERT_TRUE(user_->Click(window(), FrameId::kClose));
  Pump();
  ASSERT_TRUE(InBackground());
  bool answered = false;
  std::thread quit([&] {
    answered = SingleInstance::Send(root_ + "run/", session_->product(),
                                    {InstanceRequest::Kind::kMessage, kMsgExitRequest, 0, kExitRequestCode});
  });
  const bool ended = WaitFor([&] { return window().closed(); });
  quit.join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(ended);
}

// The settings page without a tray: the choice to keep following takes the
// close button's place, and the note says what closing does.
TEST_F(BackgroundFollow, TheSettingsPageOffersToKeepFollowing) {
  StoreSetting("autorun_minimize", u"1");
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  auto& keep = *window().FindControlAs<CCheckButton>(SettingsId::kKeepFollowing);
  auto& note = *window().FindControlAs<MText>(SettingsId::kTrayNote);
  auto& minimized = *window().FindControlAs<CCheckButton>(SettingsId::kAutorunMinimized);
  EXPECT_TRUE(keep.IsShown());
  EXPECT_TRUE(keep.GetCheck());  // on by default
  EXPECT_FALSE(window().FindControl(SettingsId::kExitOnClose)->IsShown());
  EXPECT_EQ(note.GetTitle(), LanText(text::kBackgroundNote));
  // "Start minimised" starts in the background.
  ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kAutorun)));
  ASSERT_TRUE(window().FindControlAs<CCheckButton>(SettingsId::kAutorun)->GetCheck());
  EXPECT_TRUE(minimized.IsEnabled());
  EXPECT_TRUE(minimized.GetCheck());

  ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kKeepFollowing)));
  EXPECT_FALSE(keep.GetCheck());
  EXPECT_EQ(session_->settings().Read(kFollowInBackgroundSetting), u"0");
  EXPECT_EQ(note.GetTitle(), LanText(text::kNoTrayNote));
  EXPECT_FALSE(minimized.IsEnabled());
  EXPECT_EQ(session_->settings().ReadInt("autorun_minimize"), 1);  // kept for later
  window().ChangeLanguage(2052);
  EXPECT_EQ(note.GetTitle(), LanText(text::kNoTrayNote));

  // With a tray the tray keeps Rodent: no such choice.
  session_.reset();
  backend_.reset();
  tray_ = true;
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  EXPECT_FALSE(window().FindControl(SettingsId::kKeepFollowing)->IsShown());
  EXPECT_TRUE(window().FindControl(SettingsId::kExitOnClose)->IsShown());
}

}  // namespace
}  // namespace rodent::test
