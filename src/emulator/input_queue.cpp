/*
 * Holds the unread input reports of one handle with the time each becomes due, in fake-clock
 * milliseconds or as a steady_clock point, and serves them in order. Read picks the fake or the
 * real path; Push appends and wakes waiters; Close empties the queue and wakes waiters so they
 * fail. Deliver pops the front report and strips report ID 0.
 */
#include "emulator/input_queue.h"

#include <algorithm>
#include <cstring>

#include "emulator/fake_clock.h"

namespace rodent {

void InputQueue::Push(std::vector<uint8_t> report, int latency_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reports pushed after Close are dropped.
    if (closed_) return;
    Pending p;
    p.report = std::move(report);
    // Negative latencies count as 0.
    const int latency = std::max(latency_ms, 0);
    if (fake_) {
      p.due_ms = fake_->NowMs() + latency;
    } else {
      p.due_real = std::chrono::steady_clock::now() + std::chrono::milliseconds(latency);
    }
    // With 64 reports unread, the oldest is discarded to make room.
    if (queue_.size() >= kCapacity) queue_.pop_front();
    queue_.push_back(std::move(p));
  }
  // Waiters are woken after mutex_ is released; the listener runs under listener_mutex_ only, so
  // SetListener(nullptr) waits until a running listener returns.
  arrived_.notify_all();
  std::lock_guard<std::mutex> lock(listener_mutex_);
  if (listener_) listener_();
}

void InputQueue::SetListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(listener_mutex_);
  listener_ = std::move(listener);
}

void InputQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  arrived_.notify_all();
}

bool InputQueue::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

size_t InputQueue::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

int InputQueue::Read(uint8_t* data, size_t length, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // `reading_` rejects a second reader; it is needed because ReadReal releases the mutex while it
  // waits.
  if (closed_ || reading_ || data == nullptr || length == 0) return -1;
  reading_ = true;
  const int n = fake_ ? ReadFake(lock, data, length, timeout_ms)
                      : ReadReal(lock, data, length, timeout_ms);
  reading_ = false;
  return n;
}

int InputQueue::ReadFake(std::unique_lock<std::mutex>&, uint8_t* data, size_t length,
                         int timeout_ms) {
  const int64_t now = fake_->NowMs();
  if (!queue_.empty()) {
    const int64_t due = queue_.front().due_ms;
    // At 1000 with the front due at 1020, a 30 ms time-out moves the clock to 1020 and delivers,
    // while a 10 ms one moves it to 1010 and returns 0; AdvanceTo never moves back when the report
    // is already due.
    if (due <= now || timeout_ms < 0 || due <= now + timeout_ms) {
      fake_->AdvanceTo(due);
      return Deliver(data, length);
    }
  }
  if (timeout_ms > 0) fake_->Advance(timeout_ms);
  return 0;
}

int InputQueue::ReadReal(std::unique_lock<std::mutex>& lock, uint8_t* data, size_t length,
                         int timeout_ms) {
  // A negative time-out has no deadline and waits until a report is due or the queue closes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    if (closed_) return -1;
    const auto now = std::chrono::steady_clock::now();
    // The loop rechecks after every wake-up, spurious ones included; a queued report that is not
    // yet due is waited for until it is due or the deadline passes, whichever comes first.
    if (!queue_.empty() && queue_.front().due_real <= now) return Deliver(data, length);
    if (timeout_ms >= 0 && now >= deadline) return 0;
    if (queue_.empty()) {
      if (timeout_ms < 0) {
        arrived_.wait(lock);
      } else {
        arrived_.wait_until(lock, deadline);
      }
    } else {
      const auto until = timeout_ms < 0 ? queue_.front().due_real
                                        : std::min(deadline, queue_.front().due_real);
      arrived_.wait_until(lock, until);
    }
  }
}

int InputQueue::Deliver(uint8_t* data, size_t length) {
  Pending p = std::move(queue_.front());
  queue_.pop_front();
  const std::vector<uint8_t>& r = p.report;
  // Report ID 0 is stripped; any other report ID is delivered as byte 0.
  const size_t skip = (!r.empty() && r[0] == 0) ? 1 : 0;
  // Reports longer than `length` are cut; {0, 0x10, 0x20} gives 2 bytes, while {5, 0x10} gives
  // both bytes with 5 first.
  const size_t n = std::min(length, r.size() - skip);
  if (n > 0) std::memcpy(data, r.data() + skip, n);
  return static_cast<int>(n);
}

}  // namespace rodent
