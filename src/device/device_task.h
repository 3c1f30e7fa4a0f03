#pragma once
// Device tasks: what the UI thread (or rodentctl) asks the device worker to do.
// A task carries everything it needs, captured when it is queued: the profile
// and the model it works on, and its arguments (the macro to upload with the
// key table, the lighting mode, the key to probe, values to send). So a task
// queued before a profile switch still writes the profile it was queued for,
// and a second macro assignment queued before the first one ran does not
// replace the first.
//
// Merge rule (DeviceTaskQueue::Push): a write task that is queued while an
// older task of the same id for the same profile and model still waits takes
// that older task's place instead of queueing a second one; its values are
// added to the older task's (the newer value of a key wins), its light mode
// replaces the older one. Only whole-state writes merge (a second one would
// send the same stored values again): tasks 5, 6, 8, 9, 10, 11, 12 and 13. A
// key-table write that uploads a macro never merges, so every assigned macro
// is uploaded. Read, reset, update and unknown tasks never merge: each one
// queued runs.
#include <functional>
#include <map>
#include <string>

namespace rodent {

enum class TaskId : int {
  kNone = 0,
  kStartupScan = 1,
  kScanAfterArrival = 2,
  kReadAfterRemoval = 3,
  kReadWithoutScan = 4,  // after the user picked another model: switch to it, read when linked
  kWriteAllSettings = 5,
  kWriteKeyFunctions = 6,
  kSendKeyProbe = 7,
  kWriteLightMode = 8,
  kWriteDpiStages = 9,
  kWriteDpiColours = 10,
  kWriteReportRate = 11,
  kWriteSensorParameters = 12,
  kWritePowerParameters = 13,
  kResetLighting = 17,
  kRestoreDpiDefaults = 18,
  kFactoryReset = 20,
  kUpdateCheck = 23,
  kFirmwareUpdateCheck = 24,
  kDownloadAppUpdate = 26,
  kFirmwareUpgrade = 27,
};

// A short English name ("write report rate"); "task N" for ids not in the table.
std::string TaskName(TaskId id);
// True for the tasks that send stored settings to the mouse (5..13 but 7).
bool IsWriteTask(TaskId id);

struct DeviceTask {
  TaskId id = TaskId::kNone;
  int profile = 0;   // the profile whose settings the task reads and writes
  int model = 0;     // the device type (model) whose settings file holds them
  // Task 6: a macro assigned to key slot `key_slot` is uploaded before the key
  // table. -1: none.
  int key_slot = -1;
  int macro_id = 0;
  int light_mode = -1;   // task 8: the lighting mode to make current and send
  int key_number = -1;   // task 7: the physical key to probe
  int device_type = 0;   // task 4: the model the user picked
  // Values to send instead of the stored ones (configuration key -> value);
  // the keys not named here are read from the store when the task runs.
  std::map<std::u16string, int> values;
  // Called on the worker thread when the task has run, with its result (a
  // command handed over from rodentctl waits on it). A merged task calls the
  // callbacks of both.
  std::function<void(bool ok)> done;
  // A task without an id of its own (kNone): work that must have the mice to
  // itself (a firmware upgrade rodentctl handed over), run on the worker
  // thread like any task, with the mice's locks held. Its result is the task's.
  std::function<bool()> work;

  bool Mergeable() const;
  // True when `newer` may take this task's place (see the merge rule above).
  bool MergesWith(const DeviceTask& newer) const;
  // Takes `newer`'s arguments, keeping this task's values that `newer` does
  // not name.
  void MergeFrom(const DeviceTask& newer);
};

// A task of `id` with no arguments (profile and model 0: whatever is current).
inline DeviceTask MakeTask(TaskId id) {
  DeviceTask t;
  t.id = id;
  return t;
}

}  // namespace rodent
