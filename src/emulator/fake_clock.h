#pragma once
// A clock for tests: time moves only when someone sleeps or advances it, so
// that time-out paths (30 ms reads, 500 ms pauses) run instantly. Safe to use
// from several threads.
#include <atomic>
#include <cstdint>

#include "common/clock.h"

namespace rodent {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t start_ms = 1'000'000) : now_(start_ms) {}
  int64_t NowMs() override { return now_.load(); }
  // Returns at once, with the clock moved forward by `ms`.
  void SleepMs(int64_t ms) override { Advance(ms); }
  void Advance(int64_t ms) {
    if (ms > 0) now_.fetch_add(ms);
  }
  // Moves the clock to `ms` unless it is already later.
  void AdvanceTo(int64_t ms) {
    int64_t now = now_.load();
    while (now < ms && !now_.compare_exchange_weak(now, ms)) {
    }
  }

 private:
  std::atomic<int64_t> now_;
};

}  // namespace rodent
