#pragma once
// The running program against the emulated mice with fake sources of front
// windows and running programs, for the tests of profiles that follow the
// application.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "protocol/command_report.h"
#include "shell/app_follow.h"
#include "shell_fixture.h"
#include "store/settings_db.h"

namespace rodent::test {

class FakeSources final : public AppSources {
 public:
  bool front_known = false;  // does this desktop tell which window is in front?
  std::vector<RunningProgram> running;
  std::function<void(const FrontWindow&)> front_changed;
  std::function<void()> front_lost;  // also told when a source comes
  int program_reads = 0;
  int front_watches = 0;

  bool WatchFront(std::function<void(const FrontWindow&)> changed, std::function<void()> lost) override {
    front_lost = std::move(lost);
    if (!front_known) return false;
    ++front_watches;
    front_changed = std::move(changed);
    front_changed({});
    return true;
  }
  void StopFront() override {
    front_changed = nullptr;
    front_lost = nullptr;
  }
  std::vector<RunningProgram> Programs() override {
    ++program_reads;
    return running;
  }
  std::optional<RunningProgram> Program(int pid) override {
    for (const RunningProgram& p : running) {
      if (p.pid == pid) return p;
    }
    return std::nullopt;
  }
};

class AppFollowTest : public ShellFixture {
 protected:
  void Start() {
    StartWith(DefaultMice);
    ASSERT_TRUE(window().attached());
    user_->Deactivate(window());  // the user is in another program
    window().FollowApplications(sources_);
    ASSERT_NE(window().app_follow(), nullptr);
  }
  SettingsDb& Db() {
    if (!db_) {
      db_ = std::make_unique<SettingsDb>();
      EXPECT_TRUE(db_->OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
    }
    return *db_;
  }
  // The programs of profile `profile`, told to the window as rodentctl does.
  void SetRule(int profile, const std::u16string& programs) {
    ASSERT_TRUE(Db().SetProfileApp(profile, programs));
    window().PostWindowMessage(kMsgProfileRulesChanged);
    Pump();
  }
  std::set<int> Commands() {
    std::set<int> codes;
    for (const WrittenReport& r : emulator_->Writes(0, Link::kReceiver)) codes.insert(r.data[1]);
    return codes;
  }
  // The full write of a profile reached the mouse and the profile is active.
  bool Switched(int profile) {
    return WaitFor([&] {
      return Db().GetActiveProfile() == profile && window().current_profile() == profile &&
             Commands().count(command::kKeyFunctions) == 1 && Commands().count(command::kPowerParameters) == 1 &&
             window().tasks().Empty();
    });
  }

  FakeSources sources_;
  std::unique_ptr<SettingsDb> db_;
};

}  // namespace rodent::test
