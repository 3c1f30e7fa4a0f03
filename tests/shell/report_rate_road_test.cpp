// The road of one change through the running program: a report rate stored for
// the current profile as the DPI page's handler stores it, task 11 queued on
// the main window, and the worker's report 0x02 with the rate code reaching the
// emulated mouse behind its receiver, its answer polled.
#include <gtest/gtest.h>

#include "device/device_worker.h"
#include "shell_fixture.h"
#include "common/text.h"
#include "store/settings_db.h"

namespace rodent::test {
namespace {

TEST_F(ShellFixture, ReportRateRoadReachesTheMouse) {
  StartWith(DefaultMice);
  MainWindow& w = window();
  ASSERT_EQ(w.current_type(), 1);
  ASSERT_TRUE(w.WasRead(1));

  // A second connection to the model's settings file, like a page handler's store.
  SettingsDb db;
  ASSERT_TRUE(db.OpenForDevice(root_ + "data/", u"rodent_pro_wireless"));
  const int profile = w.current_profile();
  for (int code : {0x02, 0x01}) {  // 500 Hz, then 1000 Hz
    emulator_->ClearWrites(0, Link::kReceiver);
    ASSERT_TRUE(db.SetConfigValue(profile, u"report_rate", ToU16(code)));
    ASSERT_TRUE(db.SetConfigValue(profile, u"report_rate_wireless", ToU16(code)));
    w.QueueTask(TaskId::kWriteReportRate);
    ASSERT_TRUE(WaitFor([&] { return emulator_->State(0).report_rate == code; })) << code;
    const std::vector<WrittenReport> sent = emulator_->Writes(0, Link::kReceiver);
    ASSERT_FALSE(sent.empty());
    const WrittenReport& r = sent.back();
    EXPECT_EQ(r.data[1], 0x02);
    EXPECT_EQ(r.data[3], 0x01);
    EXPECT_EQ(r.data[4], 0x01);
    EXPECT_EQ(r.data[5], code);
    EXPECT_EQ(r.data[32], code);  // the checksum of the one payload byte
    EXPECT_EQ(r.data.size(), 65u);
  }
  EXPECT_EQ(w.counters().failed_writes.load(), 0u);
}

}  // namespace
}  // namespace rodent::test
