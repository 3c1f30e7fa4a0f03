/*
 * Holds device tasks in a mutex-guarded deque that the UI thread fills with Push and the worker
 * drains with WaitForTask and TryPop. Write tasks of the same kind, profile and model fold into
 * the one already queued, so a burst of edits costs one report sequence. The condition variable is
 * signalled by Push and by Wake, whose flag lets a stop end a wait even when the queue is empty.
 * TaskName and IsWriteTask sort task ids for messages and for the merge rule.
 */
#include "device/task_queue.h"

#include <chrono>

namespace rodent {

std::string TaskName(TaskId id) {
  switch (id) {
    case TaskId::kStartupScan: return "start-up scan";
    case TaskId::kScanAfterArrival: return "scan after arrival";
    case TaskId::kReadAfterRemoval: return "read after removal";
    case TaskId::kReadWithoutScan: return "read of the chosen mouse";
    case TaskId::kWriteAllSettings: return "write all settings";
    case TaskId::kWriteKeyFunctions: return "write key functions";
    case TaskId::kSendKeyProbe: return "key probe";
    case TaskId::kWriteLightMode: return "write lighting";
    case TaskId::kWriteDpiStages: return "write DPI stages";
    case TaskId::kWriteDpiColours: return "write DPI colours";
    case TaskId::kWriteReportRate: return "write report rate";
    case TaskId::kWriteSensorParameters: return "write sensor parameters";
    case TaskId::kWritePowerParameters: return "write power parameters";
    case TaskId::kResetLighting: return "reset lighting";
    case TaskId::kRestoreDpiDefaults: return "restore DPI defaults";
    case TaskId::kFactoryReset: return "factory reset";
    case TaskId::kUpdateCheck: return "update check";
    case TaskId::kFirmwareUpdateCheck: return "firmware update check";
    case TaskId::kDownloadAppUpdate: return "update download";
    case TaskId::kFirmwareUpgrade: return "firmware upgrade";
    case TaskId::kNone: break;
  }
  // kNone and any value outside the listed cases fall through to a numeric name, so id 99 gives
  // "task 99".
  return "task " + std::to_string(static_cast<int>(id));
}

bool IsWriteTask(TaskId id) {
  switch (id) {
    case TaskId::kWriteAllSettings:
    case TaskId::kWriteKeyFunctions:
    case TaskId::kWriteLightMode:
    case TaskId::kWriteDpiStages:
    case TaskId::kWriteDpiColours:
    case TaskId::kWriteReportRate:
    case TaskId::kWriteSensorParameters:
    case TaskId::kWritePowerParameters:
      return true;
    default:
      return false;
  }
}

bool DeviceTask::Mergeable() const {
  if (!IsWriteTask(id)) return false;
  // A key write aimed at one slot (key_slot 0 or more) carries a macro upload for that slot, so it
  // is kept apart; a whole-table write (key_slot -1) may merge.
  return !(id == TaskId::kWriteKeyFunctions && key_slot >= 0);
}

bool DeviceTask::MergesWith(const DeviceTask& newer) const {
  return Mergeable() && newer.Mergeable() && id == newer.id && profile == newer.profile &&
         model == newer.model;
}

void DeviceTask::MergeFrom(const DeviceTask& newer) {
  // The values are joined with the newer task winning: older {a:1, b:2} and newer {b:5, c:3} give
  // {a:1, b:5, c:3}.
  std::map<std::u16string, int> merged = newer.values;
  merged.insert(values.begin(), values.end());  // keeps newer's value for a shared key
  std::function<void(bool)> older_done = std::move(done);
  *this = newer;
  values = std::move(merged);
  if (older_done && newer.done) {
    // Both callers get the one result of the merged write, the older callback first.
    done = [first = std::move(older_done), second = newer.done](bool ok) {
      first(ok);
      second(ok);
    };
  } else if (older_done) {
    // When only the older task had a callback it is kept; when only the newer had one, the
    // assignment above already copied it.
    done = std::move(older_done);
  }
}

bool DeviceTaskQueue::Push(const DeviceTask& task) {
  bool merged = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A merge happens in place, so the merged write keeps the older task's position and runs when
    // its first request would have.
    for (DeviceTask& queued : tasks_) {
      if (queued.MergesWith(task)) {
        queued.MergeFrom(task);
        merged = true;
        break;
      }
    }
    if (!merged) tasks_.push_back(task);
  }
  // The notify comes after the lock is released, and it also comes after a merge, so a woken
  // worker can take the lock at once.
  cv_.notify_all();
  return merged;
}

bool DeviceTaskQueue::TryPop(DeviceTask* task, std::atomic<uint64_t>* taken) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  *task = std::move(tasks_.front());
  tasks_.pop_front();
  if (taken) taken->fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool DeviceTaskQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.empty();
}

size_t DeviceTaskQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

void DeviceTaskQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

bool DeviceTaskQueue::WaitForTask(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate absorbs spurious wake-ups and returns at once when a task or a Wake arrived
  // before this call.
  auto ready = [this] { return !tasks_.empty() || woken_; };
  if (timeout_ms < 0) {
    cv_.wait(lock, ready);
  } else {
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  }
  // The flag is cleared however the wait ended, so one Wake ends at most one wait; a Wake with an
  // empty queue makes this call return false.
  woken_ = false;
  // Timeouts are counted as well, so the benchmark sees every return.
  ++wait_returns_;
  return !tasks_.empty();
}

void DeviceTaskQueue::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

uint64_t DeviceTaskQueue::wait_returns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wait_returns_;
}

}  // namespace rodent
