// The background reader of an interface whose reads block: every report reaches
// Read in order with one listener call each, a failed interface ends the
// thread instead of spinning, and an interrupt ends an endless wait.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hid_reader.h"
#include "support/wait_for.h"

namespace rodent {
namespace {

// An interface whose reads block until the test feeds a report (or a failure),
// or until it is interrupted.
class FakeInterface {
 public:
  int Read(uint8_t* data, size_t length, int timeout_ms) {
    std::unique_lock lock(mutex_);
    ++reads_;
    const auto ready = [this] { return !fed_.empty() || interrupted_; };
    if (timeout_ms < 0) {
      cv_.wait(lock, ready);
    } else {
      cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (interrupted_) {
      interrupted_ = false;
      return 0;
    }
    if (fed_.empty()) return 0;
    std::vector<uint8_t> r = fed_.front();
    fed_.pop_front();
    if (r.empty()) return -1;  // an empty entry stands for a failed read
    const size_t n = std::min(length, r.size());
    std::copy(r.begin(), r.begin() + static_cast<long>(n), data);
    return static_cast<int>(n);
  }
  void Feed(std::vector<uint8_t> report) {
    {
      std::lock_guard lock(mutex_);
      fed_.push_back(std::move(report));
    }
    cv_.notify_all();
  }
  void Interrupt() {
    {
      std::lock_guard lock(mutex_);
      interrupted_ = true;
    }
    cv_.notify_all();
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::vector<uint8_t>> fed_;
  bool interrupted_ = false;
  int reads_ = 0;
};

struct Fixture {
  FakeInterface device;
  std::atomic<int> calls{0};
  BackgroundHidReader reader{[this](uint8_t* d, size_t n, int t) { return device.Read(d, n, t); },
                             [this] { calls.fetch_add(1); }, -1, [this] { device.Interrupt(); }};
};

TEST(BackgroundHidReaderTest, ReportsArriveInOrderWithOneListenerCallEach) {
  Fixture f;
  uint8_t buffer[65] = {};
  EXPECT_EQ(f.reader.Read(buffer, sizeof buffer, 0), 0) << "nothing read yet";
  f.device.Feed({0x01, 0xAA});
  f.device.Feed({0x02, 0xBB, 0xCC});
  ASSERT_EQ(f.reader.Read(buffer, sizeof buffer, 5000), 2);
  EXPECT_EQ(buffer[0], 0x01);
  ASSERT_EQ(f.reader.Read(buffer, 1, 5000), 1) << "a short buffer takes the report's start";
  EXPECT_EQ(buffer[0], 0x02);
  // The listener runs just after the report is kept: wait for the second call.
  EXPECT_TRUE(test::WaitFor([&] { return f.calls.load() >= 2; }));
  EXPECT_EQ(f.calls.load(), 2);
}

TEST(BackgroundHidReaderTest, AFailedInterfaceStaysFailedWithoutSpinning) {
  Fixture f;
  uint8_t buffer[65] = {};
  f.device.Feed({0x07});
  f.device.Feed({});  // the interface goes away
  ASSERT_EQ(f.reader.Read(buffer, sizeof buffer, 5000), 1) << "what came before the failure is kept";
  EXPECT_EQ(f.reader.Read(buffer, sizeof buffer, 5000), -1);
  EXPECT_TRUE(f.reader.failed());
  EXPECT_EQ(f.device.reads(), 2) << "the thread ended at the failure";
  EXPECT_EQ(f.reader.Read(buffer, sizeof buffer, 0), -1);
}

TEST(BackgroundHidReaderTest, StoppingEndsAnEndlessWait) {
  // The reader waits without a time-out; destroying it must not hang (the
  // test's own time-out would catch that).
  for (int i = 0; i < 20; ++i) {
    Fixture f;
    f.device.Feed({0x01});
  }
}

}  // namespace
}  // namespace rodent
