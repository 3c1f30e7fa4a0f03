// Profiles that follow the application: the app column and the decision.
#include <gtest/gtest.h>

#include "store/app_rules.h"
#include "store/settings_db.h"
#include "store/store_fixture.h"

using namespace rodent;
using rodent::test::StoreTest;

namespace {

TEST(AppColumn, ParsesNamesAndDropsWhatCannotBeAProgram) {
  struct Case {
    std::u16string column;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"", {}},
      {u"steam", {u"steam"}},
      {u"steam| hl2_linux |Game.exe", {u"steam", u"hl2_linux", u"Game.exe"}},
      {u"||steam||steam|", {u"steam"}},              // empty parts and repeats
      {u"/usr/bin/steam|ok", {u"ok"}},               // a folder is not a program name
      {u"bad\x01name|\x4E2D\x6587", {u"\x4E2D\x6587"}},  // control characters; other scripts are fine
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseAppColumn(c.column), c.names);
  }
  EXPECT_EQ(FormatAppColumn({u"steam", u"Game.exe"}), u"steam|Game.exe");
  EXPECT_EQ(ParseAppColumn(FormatAppColumn({u"a b", u"c"})), (std::vector<std::u16string>{u"a b", u"c"}));
  EXPECT_FALSE(CheckProgramName(u"").empty());
  EXPECT_FALSE(CheckProgramName(u"a|b").empty());
  EXPECT_FALSE(CheckProgramName(std::u16string(256, u'x')).empty());
  EXPECT_TRUE(CheckProgramName(u"Game.exe").empty());
}

using AppColumnStore = StoreTest;

TEST_F(AppColumnStore, KeptPerProfileAndUnknownProfilesRefused) {
  EXPECT_TRUE(db_.SetProfileApp(2, u"steam|Game.exe"));
  EXPECT_FALSE(db_.SetProfileApp(99, u"steam"));
  std::vector<ProfileRecord> list;
  db_.ListProfiles(list);
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].app, u"");
  EXPECT_EQ(list[1].app, u"steam|Game.exe");
}

RunningProgram Program(int pid, std::uint64_t start, std::vector<std::string> names) {
  return {pid, start, std::move(names)};
}

const std::vector<ProfileRule> kRules = {{2, {"game"}}, {3, {"editor", "game"}}, {4, {"never-runs"}}};

TEST(AppMatch, FrontWindowAndRunningPrograms) {
  EXPECT_EQ(MatchFront(kRules, {"game"}), (RuleCause{"game", 2}));     // the first rule naming it
  EXPECT_EQ(MatchFront(kRules, {"bash", "editor"}), (RuleCause{"editor", 3}));
  EXPECT_EQ(MatchFront(kRules, {}), RuleCause{});
  EXPECT_EQ(MatchFront(kRules, {"Game"}), RuleCause{});              // names are compared exactly

  // Two matching programs: the newer one decides, then the higher pid.
  EXPECT_EQ(MatchRunning(kRules, {Program(10, 500, {"game"}), Program(11, 900, {"editor"}), Program(12, 50, {"x"})}),
            (RuleCause{"editor", 3}));
  EXPECT_EQ(MatchRunning(kRules, {Program(20, 700, {"editor"}), Program(10, 700, {"game"})}),
            (RuleCause{"editor", 3}));
  EXPECT_EQ(MatchRunning(kRules, {Program(1, 1, {"bash"})}), RuleCause{});
}

TEST(ProfileFollowerRules, SwitchesToTheRuleAndBackToTheUsersChoice) {
  ProfileFollower f(1);
  f.SetRules(kRules);
  f.FrontChanged({"bash"});
  EXPECT_EQ(f.TakeSwitch(), std::nullopt);  // nothing named in front: the user's profile stays
  f.FrontChanged({"game"});
  EXPECT_EQ(f.TakeSwitch(), 2);
  EXPECT_EQ(f.TakeSwitch(), std::nullopt);  // taken once
  f.FrontChanged({"bash"});
  EXPECT_EQ(f.TakeSwitch(), 1);  // back to the profile the user chose
  EXPECT_EQ(f.active(), 1);
}

TEST(ProfileFollowerRules, UsersOwnChoiceWinsUntilTheApplicationChanges) {
  ProfileFollower f(1);
  f.SetRules(kRules);
  f.FrontChanged({"game"});
  EXPECT_EQ(f.TakeSwitch(), 2);
  f.UserChose(4);                 // while the game is in front
  f.FrontChanged({"game"});       // the same program again: no change
  EXPECT_EQ(f.TakeSwitch(), std::nullopt);
  EXPECT_EQ(f.active(), 4);
  f.FrontChanged({"editor"});     // another program
  EXPECT_EQ(f.TakeSwitch(), 3);
  f.FrontChanged({});             // nothing named: back to the user's last choice
  EXPECT_EQ(f.TakeSwitch(), 4);
}

TEST(ProfileFollowerRules, BlockedSwitchesWaitAndNoRulesDoNothing) {
  ProfileFollower f(1);
  f.SetRules(kRules);
  f.SetBlocked(true);
  f.ProgramsChanged({Program(5, 10, {"game"})});
  EXPECT_EQ(f.TakeSwitch(), std::nullopt);
  f.SetBlocked(false);
  EXPECT_EQ(f.TakeSwitch(), 2);
  f.ProgramsChanged({});  // the game ended
  EXPECT_EQ(f.TakeSwitch(), 1);

  ProfileFollower none(3);
  none.ProgramsChanged({Program(5, 10, {"game"})});
  EXPECT_EQ(none.TakeSwitch(), std::nullopt);
  EXPECT_FALSE(none.HasRules());
}

TEST(ProfileFollowerRules, ResetDecidesAfreshForAProgramAlreadyRunning) {
  ProfileFollower f(1);
  f.SetRules(kRules);
  f.ProgramsChanged({Program(5, 10, {"game"})});
  EXPECT_EQ(f.TakeSwitch(), 2);
  f.Reset(1);  // another mouse, or the rules were edited
  f.ProgramsChanged({Program(5, 10, {"game"})});
  EXPECT_EQ(f.TakeSwitch(), 2);
}

}  // namespace
