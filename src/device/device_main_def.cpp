// DeviceMainDef: the worker turn, the task table, and the state and display
// helpers shared by the read, write and notification code.
#include "device/device_main_def.h"

#include <algorithm>

#include "common/text.h"
#include "device/device_manager.h"
#include "device/write_reports.h"
#include "store/settings_db.h"

namespace rodent {

// Hands the manager the address of `stopping_`, so that the manager can see the flag `RequestStop`
// sets. The destructor takes the address back before the flag itself is destroyed.
DeviceMainDef::DeviceMainDef(DeviceManager& devices, SettingsDb& db, Clock& clock)
    : devices_(devices), db_(db), clock_(clock) {
  devices_.SetStopFlag(&stopping_);
}

DeviceMainDef::~DeviceMainDef() { devices_.ClearStopFlag(&stopping_); }

// --- Worker turn ------------------------------------------------------------

void DeviceMainDef::RunTurn() {
  // Every turn is counted, including one that returns at once because of a stop.
  counters_.turns.fetch_add(1, std::memory_order_relaxed);
  // After a stop, no task or poll starts. Queued ids stay in the queue.
  if (stopping_.load()) return;
  int id = 0;
  // Tasks come before polling, and a turn runs at most one of them. Three queued tasks therefore
  // take three turns, and the notification poll waits until the queue is empty.
  if (tasks_.TryPop(&id)) {
    counters_.tasks_run.fetch_add(1, std::memory_order_relaxed);
    RunTask(id);
    // Counted only after `RunTask` returns. With one worker, `tasks_run` minus `tasks_done` is the
    // task in progress (0 or 1).
    counters_.tasks_done.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // With devices present, a turn is one notification poll. The next turn checks the queue again.
  if (has_devices_.load()) {
    HandleNotification();
    return;
  }
  // No device: sleep until a task arrives (or a stop wakes us).
  counters_.idle_waits.fetch_add(1, std::memory_order_relaxed);
  // The -1 wait ends only when a task is queued or `RequestStop` calls `Wake`.
  tasks_.WaitForTask(-1);
}

void DeviceMainDef::RequestStop() {
  // The flag is set before the wake, so the woken worker finds it on its next check.
  stopping_.store(true);
  tasks_.Wake();
}

void DeviceMainDef::RunTask(int id) {
  switch (id) {
    // Both scan tasks rebuild the support table before reading. Only the pause they pass to
    // `ReadAfterScan` differs: 0 at startup, 1 after an arrival.
    case task::kStartupScan:
      RebuildSupportTable();
      ReadAfterScan(0);
      break;
    case task::kScanAfterArrival:
      RebuildSupportTable();
      ReadAfterScan(1);
      break;
    case task::kReadAfterRemoval: ReadAfterRemoval(); break;
    case task::kReadWithoutScan: ReadWithoutScan(); break;
    case task::kWriteAllSettings: WriteAllSettings(); break;
    case task::kWriteKeyFunctions: WriteKeyFunctions(); break;
    case task::kSendKeyProbe: SendKeyProbe(); break;
    case task::kWriteLightMode: WriteLightMode(); break;
    case task::kWriteDpiStages: WriteDpiStages(); break;
    case task::kWriteDpiColours: WriteDpiColours(); break;
    case task::kWriteReportRate: WriteReportRate(); break;
    case task::kWriteSensorParameters: WriteSensorParameters(); break;
    case task::kWritePowerParameters: WritePowerParameters(); break;
    case task::kResetLighting: ResetLighting(); break;
    case task::kRestoreDpiDefaults: RestoreDpiDefaults(); break;
    case task::kFactoryReset: FactoryReset(); break;
    case task::kUpdateCheck: RunUpdateCheck(); break;
    case task::kFirmwareUpdateCheck: RunFirmwareUpdateCheck(); break;
    case task::kDownloadAppUpdate: RunAppUpdateDownload(); break;
    case task::kFirmwareUpgrade: {
      RunFirmwareUpgrade();
      // The result of `Pause` is ignored here. A dialog handed over by `SetDialogToConfirm` is
      // still confirmed even when a stop cut the pause short.
      Pause(100);
      // Taken, so that a dialog is never confirmed twice or after it is gone.
      if (MDialog* dialog = confirm_dialog_.exchange(nullptr)) ConfirmDialog(dialog);
      Pause(100);
      break;
    }
    default:
      // Ids with no case, such as 14 between 13 and 17, end here.
      break;  // not a task: removed and ignored
  }
}

// --- Helpers ----------------------------------------------------------------

bool DeviceMainDef::Pause(int ms) {
  // In slices, so that a stop is seen within 10 ms.
  int left = ms;
  // `Pause(25)` sleeps 10, 10 and 5 ms, checking for a stop before each slice. `Pause(0)` sleeps
  // nothing.
  while (left > 0) {
    if (stopping_.load()) return false;
    const int step = std::min(left, kNotifySliceMs);
    clock_.SleepMs(step);
    left -= step;
  }
  // A stop raised during the last slice still makes the result false.
  return !stopping_.load();
}

int DeviceMainDef::ConfigInt(const char16_t* key) {
  std::u16string value;
  // A key that the current profile lacks reads as 0.
  if (!db_.GetConfigValue(current_profile(), key, value)) return 0;
  return ParseDecimalInt(value);
}

StoredValues DeviceMainDef::LoadStoredValues() { return StoredValues::Read(db_, current_profile()); }

StoredValues StoredValues::Read(SettingsDb& db, int profile) {
  StoredValues v;
  // One database call fills the whole map, so every later `Text` or `Int` lookup costs no further
  // read.
  db.GetConfigValues(profile, v.values);
  return v;
}

std::u16string StoredValues::Text(const std::u16string& key) const {
  const auto it = values.find(key);
  return it == values.end() ? std::u16string() : it->second;
}

int StoredValues::Int(const std::u16string& key) const {
  const auto it = values.find(key);
  return it == values.end() ? 0 : ParseDecimalInt(it->second);
}

bool DeviceMainDef::SetConfigInt(const char16_t* key, int value) {
  // The integer is stored as text in the current profile. The database's result is the result.
  return db_.SetConfigValue(current_profile(), key, ToU16(value));
}

bool DeviceMainDef::Send(CommandReport& report) {
  // The transfer length comes from the command, so each command sends its own number of bytes.
  if (devices_.SendCommand(report, TransferLengthOf(report.command()))) return true;
  // A failure during a stop is neither counted nor followed by `CommonFailureStep`.
  if (Stopping()) return false;  // given up for the stop, not a failure of the mouse
  counters_.failed_writes.fetch_add(1, std::memory_order_relaxed);
  CommonFailureStep();
  return false;
}

void DeviceMainDef::RefreshPages(bool with_selector) {
  // The profile selector is refreshed only when asked. The lighting page is refreshed only for
  // devices that support lighting.
  if (with_selector) RefreshProfileSelector();
  RefreshKeyPage();
  RefreshMacroList();
  RefreshDpiPage();
  if (DeviceSupportsLighting()) RefreshLightPage();
}

// --- State --------------------------------------------------------------------

std::u16string DeviceMainDef::firmware_version() const {
  // The worker writes `firmware_version_` while the UI thread reads it, so a copy is taken under
  // the lock.
  std::lock_guard<std::mutex> lock(state_mutex_);
  return firmware_version_;
}

bool DeviceMainDef::WasRead(int type) const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return read_once_.count(type) != 0;
}

void DeviceMainDef::ClearReadOnce() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  read_once_.clear();
}

void DeviceMainDef::SetPendingMacro(int key_slot) {
  // The slot is stored before the flag. A reader that sees `macro_pending_` set and then loads
  // `pending_slot_` gets this slot.
  pending_slot_.store(key_slot);
  macro_pending_.store(true);
}

}  // namespace rodent
