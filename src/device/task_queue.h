#pragma once
// DeviceTaskQueue: the FIFO of device tasks between the UI thread (which
// appends) and the device worker (which takes one task per turn). The lock is
// held only to append, remove or look; tasks run without it. Push applies the
// merge rule of device_task.h.
//
// The worker does not poll: with nothing to do it waits on a condition variable
// until a task is appended or Wake() is called (stop), so an idle worker with no
// device costs no wake-ups at all.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "device/device_task.h"

namespace rodent {

class DeviceTaskQueue final {
 public:
  // Appends `task` at the back, or merges it into an older queued task of the
  // same kind; wakes a waiting worker. Any thread. True when merged.
  bool Push(const DeviceTask& task);
  // Removes the first task into `task`; false when the queue is empty. `taken`,
  // when given, is counted up under the same lock, so whoever sees the queue
  // empty also sees the count of the task that was just taken.
  bool TryPop(DeviceTask* task, std::atomic<uint64_t>* taken = nullptr);
  bool Empty() const;
  size_t Size() const;
  // Drops every queued task.
  void Clear();

  // Blocks until the queue is not empty or Wake() was called since the last
  // wait; `timeout_ms` < 0 waits without limit. True when a task is queued.
  // A pending Wake() is consumed.
  bool WaitForTask(int timeout_ms = -1);
  // Makes the current (or next) WaitForTask return at once.
  void Wake();

  // How often a WaitForTask call returned (for the idle-cost benchmark).
  uint64_t wait_returns() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<DeviceTask> tasks_;
  bool woken_ = false;
  uint64_t wait_returns_ = 0;
};

}  // namespace rodent
