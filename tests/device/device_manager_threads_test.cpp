// The entry list seen from the UI thread while the worker rescans: never half
// built, and no data race (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/device_manager.h"
#include "device_fixture.h"

namespace rodent {
namespace {

TEST(DeviceManagerThreadsTest, ReadersNeverSeeAHalfBuiltList) {
  test::EmulatedDevices dev;
  ASSERT_TRUE(dev.emu.LoadScenario(Emulator::DefaultScenario()));
  dev.dm.StoreDeviceType(1);
  dev.dm.Rescan();
  ASSERT_EQ(dev.dm.EntryCount(), 2u);

  std::atomic<bool> done{false};
  std::atomic<int> reader_turns{0};
  std::thread worker([&] {
    // At least 200 rescans, and on until the reader has had 200 turns.
    for (int i = 0; i < 200 || (reader_turns < 200 && i < 200000); ++i) {
      dev.dm.Rescan();
      CommandReport r = CommandReport::ForRead(command::kReadReportRate);
      dev.dm.SendCommand(r, TransferLength::kShort);
      ReportBytes buffer{};
      int type = 0;
      dev.dm.ReadNotification(buffer, type);
      dev.dm.SetLinkState(1, kModeReceiver, i % 2 ? kLinkOnline : kLinkOfflinePolled);
    }
    done = true;
  });

  // Failures are counted and checked after the join (an ASSERT here would
  // leave the worker running).
  int reads = 0, half_built = 0, unidentified = 0, wrong_selection = 0, wrong_release = 0;
  while (!done) {
    auto entries = dev.dm.Entries();
    if (entries.size() != 0 && entries.size() != 2) ++half_built;
    for (const auto& e : entries) {
      if (e.device_type <= 0 || e.device_code.size() != 4) ++unidentified;
    }
    std::vector<DeviceEntryInfo> list;
    if (dev.dm.EntriesOfSelected(list) && list.size() > 1) ++wrong_selection;
    int release = 0;
    if (dev.dm.ReleaseOfMode(kModeCable, release) && release != 0x0134) ++wrong_release;
    dev.dm.IsTypePresent(1);
    dev.dm.AttachmentOfSelected();
    // The UI thread picks a device in the list.
    dev.dm.SetSelectedType(reads % 2 ? 1 : 2);
    ++reads;
    ++reader_turns;
  }
  worker.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(half_built, 0);
  EXPECT_EQ(unidentified, 0);
  EXPECT_EQ(wrong_selection, 0);
  EXPECT_EQ(wrong_release, 0);
}

}  // namespace
}  // namespace rodent
