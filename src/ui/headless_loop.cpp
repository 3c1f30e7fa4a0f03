/*
 * Runs a test event loop on a fake clock. Any thread may post closures into a mutex-guarded queue
 * and wake a waiting pump; timers live in a map keyed by handle and are touched only on the UI
 * thread. RunUntilIdle alternates single posted closures and single due timers until neither
 * remains. AdvanceMs moves the clock from one due time to the next, and RunUntil waits in real
 * time for posts or Wake().
 */
#include "ui/headless_loop.h"

#include <chrono>
#include <limits>

namespace rodent {

HeadlessLoop::HeadlessLoop() : ui_thread_(std::this_thread::get_id()) {}

void HeadlessLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    posted_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

bool HeadlessLoop::IsUiThread() const { return std::this_thread::get_id() == ui_thread_; }

int HeadlessLoop::StartTimer(int64_t interval_ms, std::function<void()> fn) {
  // Handles start at 1, so RunOneDueTimer can use 0 to mean that no timer is due.
  const int handle = next_timer_++;
  // At least 1 ms, so a fired timer's due time always moves forward and cannot refire forever
  // within RunUntilIdle.
  if (interval_ms < 1) interval_ms = 1;
  timers_[handle] = Timer{interval_ms, NowMs() + interval_ms, std::move(fn)};
  return handle;
}

void HeadlessLoop::StopTimer(int handle) { timers_.erase(handle); }

void HeadlessLoop::Wake() {
  {
    std::lock_guard lock(mu_);
    ++wakes_;
  }
  cv_.notify_all();
}

int64_t HeadlessLoop::NowMs() {
  std::lock_guard lock(mu_);
  return now_;
}

bool HeadlessLoop::RunOnePosted() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mu_);
    if (posted_.empty()) return false;
    fn = std::move(posted_.front());
    posted_.pop_front();
  }
  fn();
  return true;
}

bool HeadlessLoop::RunOneDueTimer() {
  const int64_t now = NowMs();
  int best = 0;
  int64_t best_due = std::numeric_limits<int64_t>::max();
  for (auto& [handle, t] : timers_) {
    // The earliest due timer fires first; on equal due times the lowest handle wins, because the
    // map iterates in ascending order and the test is strict.
    if (t.due <= now && t.due < best_due) {
      best = handle;
      best_due = t.due;
    }
  }
  if (best == 0) return false;
  Timer& t = timers_[best];
  t.due += t.interval;
  // E.g. interval 10, due 10, now 35: due becomes 20, which is still not after 35, so it becomes
  // 45 and the timer fires only once.
  if (t.due <= now) t.due = now + t.interval;  // a late timer fires once, like a real one
  std::function<void()> fn = t.fn;             // the callback may stop or restart the timer
  fn();
  return true;
}

int HeadlessLoop::RunUntilIdle() {
  int ran = 0;
  // Caps the pump at a million steps, so a closure that keeps reposting itself cannot spin
  // forever.
  for (int guard = 0; guard < 1000000; ++guard) {
    if (RunOnePosted() || RunOneDueTimer())
      ++ran;
    else
      break;
  }
  return ran;
}

void HeadlessLoop::AdvanceMs(int64_t ms) {
  const int64_t target = NowMs() + ms;
  RunUntilIdle();
  for (;;) {
    int64_t next = std::numeric_limits<int64_t>::max();
    // E.g. now 0, AdvanceMs(25), a 10 ms timer: the clock steps to 10 and then 20, firing each
    // time; next due 30 exceeds 25, so the loop stops and now becomes 25.
    for (auto& [handle, t] : timers_) next = std::min(next, t.due);
    if (next > target) break;
    {
      std::lock_guard lock(mu_);
      if (next > now_) now_ = next;
    }
    RunUntilIdle();
  }
  {
    std::lock_guard lock(mu_);
    now_ = target;
  }
  RunUntilIdle();
}

bool HeadlessLoop::WaitForPosts(int64_t timeout_ms) {
  {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !posted_.empty(); });
  }
  return RunUntilIdle() > 0;
}

bool HeadlessLoop::RunUntil(const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  auto idle_since = Clock::now();
  for (;;) {
    // The real-time idle limit counts from the last pump that ran something.
    if (RunUntilIdle() > 0) idle_since = Clock::now();
    if (done()) return true;
    std::unique_lock lock(mu_);
    // Records the wake count before waiting, so a Wake() from another thread ends the wait even
    // without a post, and done() is checked again.
    const uint64_t wakes = wakes_;
    const auto limit = idle_since + std::chrono::milliseconds(idle_timeout_ms_);
    if (Clock::now() >= limit) return false;
    cv_.wait_until(lock, limit, [&] { return !posted_.empty() || wakes_ != wakes; });
  }
}

int HeadlessLoop::PendingTimers() const { return int(timers_.size()); }

}  // namespace rodent
