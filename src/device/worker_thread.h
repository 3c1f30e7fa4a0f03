#pragma once
// WorkerThread: the base of a class that owns one worker thread which calls the
// virtual Run() (one turn) over and over until stopped.
//
// Stopping and lifetime. Stop(wait_ms) clears the running flag, calls
// OnStopRequested() so that a turn blocked in a wait returns at once, and waits
// at most `wait_ms` (1000 ms on the close path) for the thread to leave. The
// close path can therefore go on after a bounded wait, but the thread may still
// be inside a turn that uses the derived object (a command that waits for its
// answer takes up to 1.5 s). So the derived object must call Join() before any
// member that Run() uses is destroyed -- in its destructor as the first
// statement, or at the end of its close operation. Join() waits without limit;
// because every long task checks StopRequested() between two reports and every
// pause is cut short by a stop, the thread leaves soon after its current report.
// The base destructor joins as a last resort (at that point the derived part is
// already gone, so relying on it is a fault of the derived class).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace rodent {

class WorkerThread {
 public:
  WorkerThread() = default;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread unless it is running. With `loop` false Run() is called
  // once. Records the start tick. Not to be called while a stopped thread has
  // not been joined (Start joins it first).
  void Start(bool loop = true);
  // Asks the thread to stop and waits at most `wait_ms` for it to leave.
  // True when the thread has ended (or never ran).
  bool Stop(int wait_ms = 1000);
  // Waits until the thread has ended; returns at once when none runs. Never
  // from the worker thread itself.
  void Join();

  // True from Start() until Stop() is called (the running flag).
  bool IsRunning() const { return running_.load(); }
  // True once Stop() was called: long tasks end early when they see it.
  bool StopRequested() const { return !running_.load(); }
  // True while the thread has not left.
  bool ThreadAlive() const;
  // Milliseconds on the monotonic clock when Start() ran.
  int64_t start_tick() const { return start_tick_; }

 protected:
  // One turn of the worker. Called on the worker thread.
  virtual void Run() = 0;
  // Called by Stop() on the stopping thread after the running flag was
  // cleared: wake a turn that waits (a condition variable, a pause).
  virtual void OnStopRequested() {}

 private:
  void ThreadProc(bool loop);

  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex exit_mutex_;
  std::condition_variable exit_cv_;
  bool exited_ = true;  // the exit event: set when the thread leaves
  int64_t start_tick_ = 0;
};

}  // namespace rodent
