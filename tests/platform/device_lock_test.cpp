// The mice's lock files: one holder per node across holders (flock is per
// open file, so two holders in one process behave as two processes), a
// bounded wait with one note, and a failed call that keeps nothing it took.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "platform/device_lock.h"
#include "support/temp_folder.h"

namespace rodent {
namespace {

using namespace std::chrono_literals;

DeviceLocks::Wait Short(std::chrono::milliseconds limit = 100ms) {
  DeviceLocks::Wait w;
  w.limit = limit;
  w.notice_after = 20ms;
  return w;
}

TEST(DeviceLocks, OneHolderPerNode) {
  test::TempFolder dir;
  DeviceLocks a(dir.str(), "Rodent"), b(dir.str(), "Rodent");
  ASSERT_EQ(a.Lock({"/dev/hidraw3", "emu:3:2"}, Short()), DeviceLocks::Result::kLocked);
  EXPECT_EQ(a.LockPath("/dev/hidraw3"), dir.str() + "Rodent-mouse-dev_hidraw3.lock");
  struct stat st;
  ASSERT_EQ(stat(a.LockPath("emu:3:2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // b wants a free node and a held one (in path order: the free one first):
  // it waits, notes it once, gives up, and keeps neither.
  std::vector<std::string> noted;
  DeviceLocks::Wait wait = Short();
  wait.waiting = [&noted](const std::string& node) { noted.push_back(node); };
  EXPECT_EQ(b.Lock({"emu:3:2", "emu:2:2"}, wait), DeviceLocks::Result::kBusy);
  EXPECT_EQ(b.busy_node(), "emu:3:2");
  EXPECT_EQ(noted, std::vector<std::string>{"emu:3:2"});
  EXPECT_EQ(b.count(), 0u);
  DeviceLocks c(dir.str(), "Rodent");
  EXPECT_EQ(c.Lock({"emu:2:2"}, Short()), DeviceLocks::Result::kLocked) << "b kept emu:2:2";
  c.ReleaseAll();

  // Locking again what is held keeps it; released, the other holder gets it.
  EXPECT_EQ(a.Lock({"emu:3:2"}, Short()), DeviceLocks::Result::kLocked);
  EXPECT_EQ(a.count(), 2u);
  a.ReleaseAll();
  EXPECT_EQ(b.Lock({"emu:3:2", "emu:2:2"}, Short()), DeviceLocks::Result::kLocked);
  EXPECT_TRUE(b.holds("emu:3:2"));
}

TEST(DeviceLocks, WaitEndsWhenTheHolderLetsGoOrWhenAskedToStop) {
  test::TempFolder dir;
  DeviceLocks a(dir.str(), "Rodent"), b(dir.str(), "Rodent");
  ASSERT_EQ(a.Lock({"n"}, Short()), DeviceLocks::Result::kLocked);
  std::thread release([&a] {
    std::this_thread::sleep_for(100ms);
    a.ReleaseAll();
  });
  EXPECT_EQ(b.Lock({"n"}, Short(10s)), DeviceLocks::Result::kLocked);
  release.join();

  std::atomic<bool> stop{false};
  DeviceLocks c(dir.str(), "Rodent");
  DeviceLocks::Wait wait = Short(10s);
  wait.stop = [&stop] { return stop.load(); };
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(100ms);
    stop = true;
  });
  EXPECT_EQ(c.Lock({"n"}, wait), DeviceLocks::Result::kStopped);
  stopper.join();
}

TEST(DeviceLocks, NoFolderLocksNothingAndAnUnusableOneSaysWhy) {
  DeviceLocks none("", "Rodent");
  EXPECT_EQ(none.Lock({"n"}, Short()), DeviceLocks::Result::kLocked);
  EXPECT_EQ(none.count(), 0u);
  DeviceLocks missing("/nonexistent-rodent-folder/", "Rodent");
  EXPECT_EQ(missing.Lock({"n"}, Short()), DeviceLocks::Result::kFailed);
  EXPECT_NE(missing.problem().find("/nonexistent-rodent-folder/Rodent-mouse-n.lock"), std::string::npos)
      << missing.problem();
}

}  // namespace
}  // namespace rodent
