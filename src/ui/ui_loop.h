#pragma once
// The user-interface thread's loop: closures posted from any thread run on it,
// timers fire on it, and modal runs nest inside it.  Two implementations: the
// headless loop (ui/headless_loop.h, pumped by tests with a fake clock) and the
// Qt loop (ui/qt).
#include <cstdint>
#include <functional>

namespace rodent {

class UiLoop {
 public:
  virtual ~UiLoop() = default;

  // Runs `fn` on the UI thread, after the closures posted before it.  Any thread;
  // never blocks on the UI thread.
  virtual void Post(std::function<void()> fn) = 0;
  // True on the UI thread.
  virtual bool IsUiThread() const = 0;

  // Repeating timer calling `fn` every `interval_ms` on the UI thread; returns a
  // handle > 0.  UI thread only.
  virtual int StartTimer(int64_t interval_ms, std::function<void()> fn) = 0;
  // Stops a timer; unknown handles are ignored.  UI thread only.
  virtual void StopTimer(int handle) = 0;

  // Nested run on the UI thread until `done()` is true (checked after each piece
  // of work and after every Wake()).  Returns false when the loop gave up (the
  // headless loop after its time-out with nothing to do).
  virtual bool RunUntil(const std::function<bool()>& done) = 0;
  // Makes a running RunUntil re-check its condition.  Any thread.
  virtual void Wake() = 0;

  // Milliseconds on the loop's monotonic clock (fake in headless mode).
  virtual int64_t NowMs() = 0;
};

}  // namespace rodent
