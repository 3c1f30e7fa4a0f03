#include "device/task_queue.h"

#include <chrono>

namespace rodent {

void DeviceTaskQueue::QueueTask(int id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.push_back(id);
  }
  cv_.notify_all();
}

bool DeviceTaskQueue::TryPop(int* id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ids_.empty()) return false;
  *id = ids_.front();
  ids_.pop_front();
  return true;
}

bool DeviceTaskQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ids_.empty();
}

size_t DeviceTaskQueue::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ids_.size();
}

void DeviceTaskQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ids_.clear();
}

bool DeviceTaskQueue::WaitForTask(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return !ids_.empty() || woken_; };
  if (timeout_ms < 0) {
    cv_.wait(lock, ready);
  } else {
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  }
  woken_ = false;
  ++wait_returns_;
  return !ids_.empty();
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
