#pragma once
// An injectable clock, so that time-out paths (the 30 ms reads, the 500 ms and
// 1000 ms pauses) can be tested fast.
#include <cstdint>

namespace rodent {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic clock.
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int64_t ms) = 0;
};

// The real monotonic clock; a process-wide instance.
Clock& SystemClock();

}  // namespace rodent
