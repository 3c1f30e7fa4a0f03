#pragma once
// The input side of one open emulated HID handle: the reports the device sent
// that the handle has not read yet, and the read rules every HID handle keeps:
//  - at most one read at a time (a second concurrent Read fails with -1);
//  - a report that arrives after a read gave up waits for the next Read;
//  - report ID 0 is stripped from what is delivered;
//  - once the interface is gone (unplugged) every Read fails with -1.
// Reports carry the time they become visible (the device's latency).
//
// With the system clock a Read really waits, woken by an arriving report. With
// a FakeClock a Read never blocks: it moves the fake clock to the report's
// arrival when that falls inside the time-out, else by the whole time-out, and
// returns 0 when nothing arrives in that window (a negative time-out waits for
// a queued report however late, and returns 0 at once when none is queued).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace rodent {

class FakeClock;

class InputQueue {
 public:
  // At most this many unread reports are kept; the oldest is dropped first.
  static constexpr size_t kCapacity = 64;

  // `fake` is null when `clock` is the system clock.
  InputQueue(Clock& clock, FakeClock* fake) : clock_(clock), fake_(fake) {}

  // `report` starts with its report ID; it becomes readable `latency_ms` later.
  void Push(std::vector<uint8_t> report, int latency_ms);
  int Read(uint8_t* data, size_t length, int timeout_ms);
  // The interface vanished: pending and later reads fail.
  void Close();
  // Called after every pushed report (outside the queue's lock); null for none.
  void SetListener(std::function<void()> listener);
  bool closed() const;
  size_t pending() const;

 private:
  using SteadyTime = std::chrono::steady_clock::time_point;
  struct Pending {
    std::vector<uint8_t> report;
    int64_t due_ms = 0;      // fake clock
    SteadyTime due_real{};   // system clock
  };
  int Deliver(uint8_t* data, size_t length);  // pops the front; lock held
  int ReadFake(std::unique_lock<std::mutex>& lock, uint8_t* data, size_t length, int timeout_ms);
  int ReadReal(std::unique_lock<std::mutex>& lock, uint8_t* data, size_t length, int timeout_ms);

  Clock& clock_;
  FakeClock* fake_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Pending> queue_;
  bool closed_ = false;
  bool reading_ = false;
  std::mutex listener_mutex_;  // held while the listener runs, so a reset waits for it
  std::function<void()> listener_;
};

}  // namespace rodent
