// The settings page and Rodent's GNOME Shell extension: what it says in each
// state GNOME Shell reports, and the offer to enable it, with a scripted
// GNOME Shell.
#include <gtest/gtest.h>

#include "app_follow_fixture.h"
#include "common/texts.h"
#include "pages/settings_page.h"
#include "shell/main_frame.h"

namespace rodent::test {
namespace {

class ScriptedExtension final : public GnomeExtension {
 public:
  GnomeExtensionState state = GnomeExtensionState::kNotUsed;
  bool enable_works = true;
  int asked = 0;
  int enables = 0;
  std::function<void()> on_enabled;  // what else changes when GNOME Shell enables it

  GnomeExtensionState State() override {
    ++asked;
    return state;
  }
  bool Enable(std::string& why) override {
    ++enables;
    if (!enable_works) {
      why = "GNOME Shell refused";
      return false;
    }
    state = GnomeExtensionState::kEnabled;
    if (on_enabled) on_enabled();
    return true;
  }
};

class GnomeExtensionPage : public AppFollowTest {
 protected:
  void SetUp() override {
    AppFollowTest::SetUp();
    adjust_options_ = [this](ShellOptions& o) { o.gnome_extension = &extension_; };
  }
  void OpenSettings() { ASSERT_TRUE(user_->Click(window(), FrameId::kSettings)); }
  MControl& Control(SettingsId id) { return *window().FindControl(id); }
  std::u16string Said() { return window().FindControlAs<MText>(SettingsId::kExtensionState)->GetTitle(); }

  ScriptedExtension extension_;
};

TEST_F(GnomeExtensionPage, EachStateIsSaidAndOnlyAnInstalledDisabledOneIsOffered) {
  const struct {
    GnomeExtensionState state;
    TextId said;  // kNone: nothing shown
    bool offered;
  } cases[] = {
      {GnomeExtensionState::kNotUsed, TextId::kNone, false},
      {GnomeExtensionState::kNotInstalled, text::kExtensionMissing, false},
      {GnomeExtensionState::kDisabled, text::kExtensionDisabled, true},
      {GnomeExtensionState::kEnabled, text::kExtensionEnabled, false},
      {GnomeExtensionState::kFailed, text::kExtensionFailed, false},
  };
  StartWith(DefaultMice);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    extension_.state = c.state;
    OpenSettings();  // asked each time the page opens
    EXPECT_EQ(Control(SettingsId::kExtensionState).IsShown(), c.said != TextId::kNone);
    EXPECT_EQ(Control(SettingsId::kEnableExtension).IsShown(), c.offered);
    if (c.said != TextId::kNone) {
      // The state and the one sentence on what the extension does.
      EXPECT_EQ(Said(), LanText(c.said) + u" " + LanText(text::kExtensionAbout));
    }
    ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kReturn)));
  }
  EXPECT_EQ(extension_.asked, 5);
  EXPECT_EQ(extension_.enables, 0);

  // The texts follow a change of language (no space after a Chinese full stop).
  OpenSettings();
  window().ChangeLanguage(2052);
  EXPECT_EQ(Said(), LanText(text::kExtensionFailed) + LanText(text::kExtensionAbout));
}

// Enabled from the page: the page says so, and profiles follow the window in
// front from then on instead of the running programs.
TEST_F(GnomeExtensionPage, EnablingItMakesTheWindowInFrontDecide) {
  extension_.state = GnomeExtensionState::kDisabled;
  extension_.on_enabled = [this] { sources_.front_known = true; };
  sources_.running = {{10, 1, {"game"}}, {11, 2, {"editor"}}};
  Start();
  SetRule(3, u"game");
  ASSERT_EQ(window().app_follow()->mode(), AppFollow::Mode::kPrograms);
  ASSERT_TRUE(Switched(3));  // the game runs

  OpenSettings();
  ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kEnableExtension)));
  EXPECT_EQ(extension_.enables, 1);
  EXPECT_EQ(Said(), LanText(text::kExtensionEnabled) + u" " + LanText(text::kExtensionAbout));
  EXPECT_FALSE(Control(SettingsId::kEnableExtension).IsShown());
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kFrontWindow);
  ASSERT_EQ(sources_.front_watches, 1);

  // The editor in front while the game still runs: the user's profile.
  user_->Deactivate(window());
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({11, {}});
  ASSERT_TRUE(Switched(1));
  const int reads = sources_.program_reads;
  backend_->loop().AdvanceMs(5 * AppFollow::kProgramPollMs);
  Pump();
  EXPECT_EQ(sources_.program_reads, reads);  // the running programs are not read any more
}

TEST_F(GnomeExtensionPage, ARefusalIsToldAndTheOfferStays) {
  extension_.state = GnomeExtensionState::kDisabled;
  extension_.enable_works = false;
  StartWith(DefaultMice);
  OpenSettings();
  SeenBox box;
  backend_->AnswerModal(u"MessageBox", ReadBoxAndAnswer(&box, Answer::kYes));
  ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kEnableExtension)));
  ASSERT_EQ(box.count, 1);
  EXPECT_EQ(box.body, LanText(text::kExtensionNotEnabled) + u"\nGNOME Shell refused");
  EXPECT_EQ(Said(), LanText(text::kExtensionDisabled) + u" " + LanText(text::kExtensionAbout));
  EXPECT_TRUE(Control(SettingsId::kEnableExtension).IsShown());
}

}  // namespace
}  // namespace rodent::test
