/*
 * Runs the inner read in a loop on its own thread and hands the reports to Read through a bounded
 * queue guarded by one mutex and condition variable. A failed inner read sets failed_ and ends the
 * loop; Read then drains what is left before returning -1. The destructor sets stop_, wakes any
 * waiting Read, calls the interrupt and joins the thread.
 */
#include "platform/hid_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace rodent {

// Without an interrupt, a wait of -1 or 0 is raised to 1 ms, so the loop keeps rechecking stop_
// and the join in the destructor cannot wait forever.
BackgroundHidReader::BackgroundHidReader(ReadFn read, std::function<void()> listener, int wait_ms,
                                         std::function<void()> interrupt)
    : read_(std::move(read)), listener_(std::move(listener)),
      wait_ms_(interrupt ? wait_ms : std::max(wait_ms, 1)), interrupt_(std::move(interrupt)),
      thread_([this] { Loop(); }) {}

BackgroundHidReader::~BackgroundHidReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  arrived_.notify_all();
  if (interrupt_) interrupt_();
  thread_.join();
}

void BackgroundHidReader::Loop() {
  std::vector<uint8_t> buffer(kReportBytes);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    const int n = read_(buffer.data(), buffer.size(), wait_ms_);
    if (n == 0) continue;
    {
      std::lock_guard lock(mutex_);
      if (n < 0) {
        failed_ = true;
      } else {
        if (reports_.size() >= kCapacity) reports_.pop_front();
        reports_.emplace_back(buffer.begin(), buffer.begin() + std::min<size_t>(size_t(n), buffer.size()));
      }
    }
    arrived_.notify_all();
    // Called with the mutex released, so the listener may call Read itself.
    if (listener_) listener_();
    if (n < 0) return;  // a failed interface stays failed: no busy loop
  }
}

int BackgroundHidReader::Read(uint8_t* data, size_t length, int timeout_ms) {
  std::unique_lock lock(mutex_);
  // reading_ makes a second concurrent Read fail at once.
  if (!data || length == 0 || reading_) return -1;
  reading_ = true;
  const auto ready = [this] { return !reports_.empty() || failed_ || stop_; };
  if (timeout_ms < 0) {
    arrived_.wait(lock, ready);
  } else {
    arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  }
  reading_ = false;
  if (reports_.empty()) return failed_ || stop_ ? -1 : 0;
  const std::vector<uint8_t> report = std::move(reports_.front());
  reports_.pop_front();
  const size_t n = std::min(length, report.size());
  std::memcpy(data, report.data(), n);
  return static_cast<int>(n);
}

bool BackgroundHidReader::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace rodent
