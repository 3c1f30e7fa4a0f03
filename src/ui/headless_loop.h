#pragma once
// The headless UI loop: the thread that constructs it is the UI thread.  Posted
// closures wait in a queue until a test pumps the loop; timers run on a fake
// clock that only AdvanceMs() moves.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "ui/ui_loop.h"

namespace rodent {

class HeadlessLoop final : public UiLoop {
 public:
  HeadlessLoop();

  void Post(std::function<void()> fn) override;
  bool IsUiThread() const override;
  int StartTimer(int64_t interval_ms, std::function<void()> fn) override;
  void StopTimer(int handle) override;
  // Pumps until `done()`; when idle, waits for posts from other threads for up
  // to the idle time-out (real time) and then gives up (false).
  bool RunUntil(const std::function<bool()>& done) override;
  void Wake() override;
  int64_t NowMs() override;

  // Runs posted closures and due timers until nothing is left.  Returns the
  // number of closures and timer calls run.
  int RunUntilIdle();
  // Moves the fake clock forward, firing each timer at its due times in order
  // (and running posted work in between).
  void AdvanceMs(int64_t ms);
  // Real-time limit for RunUntil while idle (default 3000 ms).
  void SetIdleTimeoutMs(int64_t ms) { idle_timeout_ms_ = ms; }
  // Waits (real time, up to `timeout_ms`) for a post from another thread and
  // runs everything; true when something ran.
  bool WaitForPosts(int64_t timeout_ms);
  int PendingTimers() const;

 private:
  struct Timer {
    int64_t interval = 0;
    int64_t due = 0;
    std::function<void()> fn;
  };
  bool RunOnePosted();
  bool RunOneDueTimer();

  std::thread::id ui_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
  uint64_t wakes_ = 0;
  std::map<int, Timer> timers_;  // UI thread only
  int next_timer_ = 1;
  int64_t now_ = 0;
  int64_t idle_timeout_ms_ = 3000;
};

}  // namespace rodent
