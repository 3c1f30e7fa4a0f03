/*
 * Implements Clock on std::chrono::steady_clock and hands out one process-wide instance through
 * SystemClock.
 */
#include "common/clock.h"

#include <chrono>
#include <thread>

namespace rodent {
namespace {
class SteadyClock final : public Clock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMs(int64_t ms) override {
    // A zero or negative pause returns at once, without a sleep call.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};
}  // namespace

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace rodent
