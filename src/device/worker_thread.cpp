/*
 * Runs a derived class's Run() on one std::thread. An atomic running flag asks the thread to stop,
 * and the exited_ flag with a condition variable reports that the thread has left.
 */
#include "device/worker_thread.h"

#include <chrono>

namespace rodent {

WorkerThread::~WorkerThread() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::Start(bool loop) {
  if (running_.load()) return;
  if (thread_.joinable()) thread_.join();  // a stopped thread that was never joined
  start_tick_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  {
    std::lock_guard<std::mutex> lock(exit_mutex_);
    // exited_ is cleared before the thread exists, so ThreadAlive is true from the moment Start
    // returns.
    exited_ = false;
  }
  running_.store(true);
  thread_ = std::thread([this, loop] { ThreadProc(loop); });
}

void WorkerThread::ThreadProc(bool loop) {
  if (loop) {
    while (running_.load()) Run();
  } else {
    Run();
  }
  {
    std::lock_guard<std::mutex> lock(exit_mutex_);
    exited_ = true;
  }
  exit_cv_.notify_all();
}

bool WorkerThread::Stop(int wait_ms) {
  // exchange lets only the first Stop call OnStopRequested. A negative wait is treated as 0, so
  // the call only checks whether the thread has already left.
  if (running_.exchange(false)) OnStopRequested();
  std::unique_lock<std::mutex> lock(exit_mutex_);
  return exit_cv_.wait_for(lock, std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms),
                           [this] { return exited_; });
}

void WorkerThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool WorkerThread::ThreadAlive() const {
  std::lock_guard<std::mutex> lock(exit_mutex_);
  return !exited_;
}

}  // namespace rodent
