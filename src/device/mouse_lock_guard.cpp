#include "device/mouse_lock_guard.h"

#include <chrono>
#include <memory>
#include <vector>

#include "device/device_manager.h"
#include "platform/device_lock.h"
#include "platform/hid_backend.h"

namespace rodent {

DeviceWorker::TaskGuard MouseLockGuard(HidBackend& hid, const std::string& folder, const std::string& product) {
  if (folder.empty()) return nullptr;
  auto locks = std::make_shared<DeviceLocks>(folder, product);  // used on the worker thread alone
  return [locks, &hid](const std::function<bool()>& stopping) -> std::shared_ptr<void> {
    // Every node that could be a mouse's, also those a scan is about to open.
    std::vector<std::string> nodes;
    for (const auto& info : hid.Enumerate()) {
      if (IsAcceptedUsage(info.usage_page, info.usage)) nodes.push_back(info.path);
    }
    DeviceLocks::Wait wait;
    wait.limit = std::chrono::hours(24);  // a firmware update from rodentctl takes its time
    wait.stop = stopping;
    if (locks->Lock(nodes, wait) == DeviceLocks::Result::kStopped) return nullptr;
    return std::shared_ptr<void>(locks.get(), [locks](void*) { locks->ReleaseAll(); });
  };
}

}  // namespace rodent
