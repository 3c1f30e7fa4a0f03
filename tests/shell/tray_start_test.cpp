// How the window starts (-hide, -autorun with "start minimised") and what the
// settings page says about the tray, with and without a notification area.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "pages/settings_page.h"
#include "platform/settings_file.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"

using namespace rodent;
using rodent::test::ShellFixture;

namespace {

class TrayStart : public ShellFixture {
 protected:
  // Settings as an earlier run left them.
  void Store(const std::string& name, const std::u16string& value) {
    FileSettings stored(root_ + "config/");
    ASSERT_NE(stored.OpenOrCreate(), FileSettings::OpenResult::kFailed);
    ASSERT_TRUE(stored.Write(name, value));
  }
  template <class T>
  T& Control(SettingsId id) {
    return *window().FindControlAs<T>(static_cast<int>(id));
  }
};

}  // namespace

TEST_F(TrayStart, AutorunStartsHiddenOnlyWithStartMinimisedAndATray) {
  const struct {
    bool autorun;
    const char16_t* minimise;  // stored "autorun_minimize"
    bool tray;
    bool visible;
  } cases[] = {
      {true, u"1", true, false},   // log-in start, minimised: only the tray icon
      {true, u"0", true, true},
      {false, u"1", true, true},   // a start from the menu always shows the window
      {true, u"1", false, true},   // no tray to come back from: shown all the same
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "autorun " << c.autorun << " minimise " << (c.minimise[0] == u'1')
                                    << " tray " << c.tray);
    std::filesystem::remove_all(root_ + "config");
    Store("autorun_minimize", c.minimise);
    tray_ = c.tray;
    adjust_options_ = [&](ShellOptions& o) { o.autorun = c.autorun; };
    StartWith(DefaultMice);
    EXPECT_EQ(window().IsVisible(), c.visible);
    EXPECT_EQ(session_->started_hidden(), c.autorun && c.minimise[0] == u'1');
    session_.reset();
    backend_.reset();
  }
}

TEST_F(TrayStart, WithoutATrayTheSettingsPageSaysWhyItsTrayOptionsAreOff) {
  Store("exit_mode", u"1");  // chosen earlier on a desktop with a tray
  tray_ = false;
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  auto& note = Control<MText>(SettingsId::kTrayNote);
  EXPECT_TRUE(note.IsShown());
  // Following programs after the window is closed is on by default.
  EXPECT_EQ(note.GetTitle(), LanText(text::kBackgroundNote));
  EXPECT_FALSE(note.GetTitle().empty());
  // What the close button will do is what the page shows; hiding is off.
  EXPECT_FALSE(Control<CRadioButton>(SettingsId::kHideOnClose).IsEnabled());
  EXPECT_TRUE(Control<CRadioButton>(SettingsId::kExitOnClose).GetCheck());
  EXPECT_FALSE(user_->Click(window(), static_cast<int>(SettingsId::kHideOnClose)));
  // "Start minimised" is off too.
  EXPECT_FALSE(Control<CCheckButton>(SettingsId::kAutorunMinimized).IsEnabled());
  // The stored choice is kept for a desktop with a tray.
  EXPECT_EQ(session_->settings().ReadInt("exit_mode"), 1);
}

TEST_F(TrayStart, WithATrayTheOptionsAreOnAndNoNoteShows) {
  Store("exit_mode", u"1");
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  EXPECT_FALSE(Control<MText>(SettingsId::kTrayNote).IsShown());
  EXPECT_TRUE(Control<CRadioButton>(SettingsId::kHideOnClose).IsEnabled());
  EXPECT_TRUE(Control<CRadioButton>(SettingsId::kHideOnClose).GetCheck());
}
