#pragma once
// A thread that is the only reader of one HID interface, for back ends whose
// reads block in the kernel (the hidraw back end). It keeps the reports in
// arrival order and calls the listener once for each one; Read then takes from
// what it kept, with the contract of HidHandle::Read (one read at a time, 0
// when the wait ran out, -1 once the interface failed and nothing is left).
//
// The inner read is called with `wait_ms` as its time-out. With an
// `interrupt` function that makes a waiting inner read return at once, the
// wait may be endless (-1): the reader then wakes only for a report.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rodent {

class BackgroundHidReader {
 public:
  // Reads like HidHandle::Read: bytes delivered, 0 on a time-out, -1 on failure.
  using ReadFn = std::function<int(uint8_t* data, size_t length, int timeout_ms)>;

  static constexpr size_t kCapacity = 64;     // unread reports kept; the oldest goes first
  static constexpr size_t kReportBytes = 65;  // the largest input report read
  static constexpr int kDefaultWaitMs = 500;

  BackgroundHidReader(ReadFn read, std::function<void()> listener, int wait_ms = kDefaultWaitMs,
                      std::function<void()> interrupt = {});
  // Stops the thread: at once with an interrupt, else within one wait.
  ~BackgroundHidReader();
  BackgroundHidReader(const BackgroundHidReader&) = delete;
  BackgroundHidReader& operator=(const BackgroundHidReader&) = delete;

  int Read(uint8_t* data, size_t length, int timeout_ms);
  // True once the inner read failed (the interface went away).
  bool failed() const;

 private:
  void Loop();

  ReadFn read_;
  std::function<void()> listener_;
  const int wait_ms_;
  std::function<void()> interrupt_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::vector<uint8_t>> reports_;
  bool stop_ = false;
  bool failed_ = false;
  bool reading_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace rodent
