#pragma once
// The window's task guard (DeviceWorker::SetTaskGuard): every task holds the
// locks of the mice's hidraw nodes (platform/device_lock.h) while it runs, so
// that a rodentctl command never talks to a mouse in the middle of a task, and
// the task waits while a command holds one. It gives up only when the worker
// stops; a lock file that cannot be made lets the task run without it.
#include <string>

#include "device/device_worker.h"

namespace rodent {

class HidBackend;

// `folder`: the runtime folder of the single-instance check (empty: no locks).
DeviceWorker::TaskGuard MouseLockGuard(HidBackend& hid, const std::string& folder, const std::string& product);

}  // namespace rodent
