// Profiles that follow the application, in the running program against the
// emulated mice, with fake sources of front windows and running programs.
#include <gtest/gtest.h>

#include "app_follow_fixture.h"
#include "pages/settings_page.h"
#include "shell/main_frame.h"

namespace rodent::test {
namespace {

TEST_F(AppFollowTest, NoRulesMeansNothingIsWatched) {
  sources_.front_known = true;
  Start();
  SetRule(3, u"never-runs");
  SetRule(3, u"");  // cleared again
  const int reads = sources_.program_reads;
  backend_->loop().AdvanceMs(5000);
  Pump();
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kOff);
  EXPECT_EQ(sources_.program_reads, reads);
  EXPECT_EQ(sources_.front_changed, nullptr);
  EXPECT_TRUE(backend_->Notifications().empty());
}

TEST_F(AppFollowTest, RunningProgramsSwitchTheMouseAndBack) {
  Start();
  const int users = window().current_profile();
  emulator_->ClearWrites(0, Link::kReceiver);
  SetRule(2, u"game|Game.exe");
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kPrograms);
  EXPECT_EQ(Db().GetActiveProfile(), users);  // a rule for a program that is not running changes nothing
  EXPECT_TRUE(Commands().empty());

  sources_.running = {{4242, 100, {"wine64-preloader", "Game.exe"}}};
  backend_->loop().AdvanceMs(AppFollow::kProgramPollMs);
  ASSERT_TRUE(Switched(2));
  ASSERT_EQ(backend_->Notifications().size(), 1u);
  EXPECT_EQ(backend_->Notifications()[0], u"Mouse profile switched: Profile 2 (Game.exe)");

  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.running.clear();  // the game ended
  backend_->loop().AdvanceMs(AppFollow::kProgramPollMs);
  ASSERT_TRUE(Switched(users));
  EXPECT_EQ(backend_->Notifications().size(), 2u);
}

TEST_F(AppFollowTest, FrontWindowDecidesAndTheUsersWorkInTheWindowIsNotDisturbed) {
  sources_.front_known = true;
  sources_.running = {{10, 1, {"game"}}, {11, 2, {"editor"}}};
  Start();
  SetRule(3, u"game");
  ASSERT_EQ(window().app_follow()->mode(), AppFollow::Mode::kFrontWindow);
  ASSERT_TRUE(sources_.front_changed);
  EXPECT_EQ(sources_.program_reads, 0);  // the front window decides: no polling

  // The user works in Rodent's window: the switch waits for them to leave it.
  user_->Activate(window());
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({10, {}});
  Pump();
  EXPECT_TRUE(Commands().empty());
  user_->Deactivate(window());
  ASSERT_TRUE(Switched(3));

  // The notice can be turned off on the settings page (the gear, then the box).
  ASSERT_TRUE(user_->Click(window(), FrameId::kSettings));
  ASSERT_TRUE(user_->Click(window(), static_cast<int>(SettingsId::kProfileNotice)));
  user_->Deactivate(window());
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({11, {"editor", "Editor"}});  // a program without a rule in front
  ASSERT_TRUE(Switched(1));
  EXPECT_EQ(backend_->Notifications().size(), 1u);

  // A window that does not tell its process is known by its class names.
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({0, {"game", "Game"}});
  ASSERT_TRUE(Switched(3));
}

// Rules edited while the window in front is followed: the watch goes on (a
// new one would load the compositor's script again), and the new rules judge
// the window in front as last told.
TEST_F(AppFollowTest, NewRulesJudgeTheWindowInFrontWithoutANewWatch) {
  sources_.front_known = true;
  sources_.running = {{10, 1, {"game"}}, {11, 2, {"editor"}}};
  Start();
  SetRule(3, u"game");
  ASSERT_EQ(sources_.front_watches, 1);
  const int users = window().current_profile();
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({11, {}});  // the editor in front: no rule yet
  Pump();
  EXPECT_EQ(window().current_profile(), users);

  SetRule(2, u"editor");
  ASSERT_TRUE(Switched(2));
  SetRule(2, u"");  // a rule left: still the same watch
  ASSERT_TRUE(Switched(users));
  EXPECT_EQ(sources_.front_watches, 1);
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kFrontWindow);
}

// The compositor's script or extension goes away (KWin ended, the extension
// disabled): the running programs decide from then on, without a restart, and
// a late report of the old source changes nothing. When a source comes again
// (the extension enabled again), it decides again, without a restart.
TEST_F(AppFollowTest, ALostFrontSourceFallsBackToTheRunningProgramsUntilOneComes) {
  sources_.front_known = true;
  sources_.running = {{10, 1, {"game"}}, {11, 2, {"editor"}}};
  Start();
  SetRule(3, u"game");
  ASSERT_EQ(window().app_follow()->mode(), AppFollow::Mode::kFrontWindow);
  sources_.front_changed({11, {}});  // the editor in front: the user's profile
  Pump();
  const int users = window().current_profile();
  ASSERT_NE(users, 3);
  auto late = sources_.front_changed;
  ASSERT_TRUE(sources_.front_lost);

  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_known = false;
  sources_.front_lost();
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kPrograms);
  EXPECT_EQ(sources_.front_changed, nullptr);  // the lost source was stopped
  ASSERT_TRUE(sources_.front_lost);            // a source's coming is awaited
  ASSERT_TRUE(Switched(3));                    // the game runs

  sources_.running = {{11, 2, {"editor"}}};  // the game ended
  emulator_->ClearWrites(0, Link::kReceiver);
  backend_->loop().AdvanceMs(AppFollow::kProgramPollMs);
  ASSERT_TRUE(Switched(users));

  // The old source's report arrives late: it is dropped.
  late({10, {}});
  Pump();
  EXPECT_EQ(window().current_profile(), users);

  // A source comes: the window in front decides again, the programs are no
  // longer read.
  sources_.running = {{10, 1, {"game"}}, {11, 2, {"editor"}}};
  sources_.front_known = true;
  sources_.front_lost();
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kFrontWindow);
  EXPECT_EQ(window().current_profile(), users);  // told nothing in front yet
  const int reads = sources_.program_reads;
  backend_->loop().AdvanceMs(3 * AppFollow::kProgramPollMs);
  EXPECT_EQ(sources_.program_reads, reads);
  emulator_->ClearWrites(0, Link::kReceiver);
  sources_.front_changed({10, {}});
  ASSERT_TRUE(Switched(3));

  // No rule left: no source is watched or awaited.
  SetRule(3, u"");
  EXPECT_EQ(window().app_follow()->mode(), AppFollow::Mode::kOff);
  EXPECT_EQ(sources_.front_lost, nullptr);
}

TEST_F(AppFollowTest, ResumeRescansAndRereadsTheMice) {
  Start();
  const uint64_t before = window().counters().tasks_run.load();
  emulator_->ClearWrites(0, Link::kReceiver);
  window().OnResume();
  ASSERT_TRUE(WaitWorkerIdle(before));
  EXPECT_FALSE(emulator_->Writes(0, Link::kReceiver).empty());  // the mouse was asked again
  EXPECT_TRUE(window().WasRead(1));
}

}  // namespace
}  // namespace rodent::test
