// One user of a mouse at a time: two rodentctl commands that write different
// settings to one emulated mouse in a loop (each with its own device manager
// and worker, as two processes have) never interleave on the wire, and every
// command's own values reach the mouse. A mouse held too long ends the
// command with exit status 10 and nothing sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "app/ctl/ctl_commands.h"
#include "emulator/emulator.h"
#include "platform/device_lock.h"
#include "platform/paths.h"
#include "protocol/command_report.h"
#include "support/temp_folder.h"

namespace rodent {
namespace {

struct CtlResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CtlLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_data_home_ = old != nullptr;
    if (old) old_data_home_ = old;
    setenv("XDG_DATA_HOME", (dir_.str() + "data").c_str(), 1);
    ASSERT_TRUE(config_.ReadDeviceConfig(AppConfig::ConfigPath(ProgramFolder()), u""));
  }
  void TearDown() override {
    if (had_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  // One command as one process runs it: its own device manager, worker and locks.
  CtlResult Run(const std::vector<std::string>& words, std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    std::ostringstream out, err;
    MemorySettings settings;
    DeviceManager dm(emu_.Backend(), emu_.clock(), settings);
    DeviceLocks locks(dir_.str(), "Rodent");
    CtlContext ctx{dm, config_, emu_.Backend(), true, "70-rodent.rules", out, err, nullptr};
    ctx.locks = &locks;
    ctx.lock_wait = wait;
    CtlResult r;
    r.status = RunCtlCommand(ctx, words.at(0), {words.begin() + 1, words.end()});
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  test::TempFolder dir_;
  std::string old_data_home_;
  bool had_data_home_ = false;
  AppConfig config_;
  Emulator emu_;  // real time
};

TEST_F(CtlLockTest, TwoWritersInALoopEachSendTheirOwnValues) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .latency_ms = 1});
  constexpr int kRounds = 6;
  struct Writer {
    std::vector<std::string> words;
    int rate_code;
    int liftoff;
    std::vector<CtlResult> results;
  };
  Writer writers[2] = {{{"set", "rate", "500", "liftoff", "2"}, 0x02, 2, {}},
                       {{"set", "rate", "250", "liftoff", "1"}, 0x04, 1, {}}};
  std::vector<std::thread> threads;
  for (Writer& w : writers) {
    threads.emplace_back([this, &w] {
      for (int i = 0; i < kRounds; ++i) w.results.push_back(Run(w.words));
    });
  }
  for (auto& t : threads) t.join();
  for (const Writer& w : writers) {
    for (const CtlResult& r : w.results) EXPECT_EQ(r.status, kCtlOk) << w.words[2] << ": " << r.err;
  }

  // On the wire each command is whole: its rate write is followed by its own
  // sensor write before anything of the other command.
  int rates[2] = {0, 0};
  int pending = -1;  // the writer whose rate was seen last, until its sensor write
  for (const WrittenReport& w : emu_.Writes(m, Link::kReceiver)) {
    if (w.data.size() < 6) continue;
    if (w.data[1] == command::kReportRate) {
      ASSERT_EQ(pending, -1) << "a rate write before the last command's sensor write";
      pending = w.data[5] == writers[0].rate_code ? 0 : (w.data[5] == writers[1].rate_code ? 1 : -2);
      ASSERT_GE(pending, 0) << "rate code " << int{w.data[5]} << " belongs to no command";
      ++rates[pending];
    } else if (w.data[1] == command::kSensorParameters) {
      ASSERT_GE(pending, 0) << "a sensor write without its rate write";
      EXPECT_EQ(w.data[5], writers[pending].liftoff) << "the lift-off of the other command";
      pending = -1;
    }
  }
  EXPECT_EQ(pending, -1);
  EXPECT_EQ(rates[0], kRounds);
  EXPECT_EQ(rates[1], kRounds);
}

TEST_F(CtlLockTest, AMouseHeldTooLongIsReportedAndNothingIsSent) {
  const int m = emu_.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  DeviceLocks other(dir_.str(), "Rodent");  // the window in the middle of a task
  std::string node;
  for (const auto& info : emu_.Backend().Enumerate()) {
    if (IsAcceptedUsage(info.usage_page, info.usage)) node = info.path;
  }
  ASSERT_FALSE(node.empty());
  ASSERT_EQ(other.Lock({node}, {}), DeviceLocks::Result::kLocked);

  const CtlResult r = Run({"set", "rate", "500"}, std::chrono::milliseconds(1500));
  EXPECT_EQ(r.status, kCtlBusy);
  EXPECT_EQ(r.err, "rodentctl: waiting for " + node + ": the window or another rodentctl is using the mouse\n" +
                       "rodentctl: " + node + " stayed in use by the window or another rodentctl for 1 s; try "
                       "again when it is done\n");
  EXPECT_TRUE(emu_.Writes(m, Link::kReceiver).empty());

  // Released, the same command goes through.
  other.ReleaseAll();
  EXPECT_EQ(Run({"set", "rate", "500"}).status, kCtlOk);
  EXPECT_EQ(emu_.State(m).report_rate, 0x02);
}

}  // namespace
}  // namespace rodent
