// DeviceWorker: the thread, the worker turn, the task table, and the state
// helpers shared by the read, write and notification code.
#include "device/device_worker.h"

#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "device/device_manager.h"
#include "protocol/write_reports.h"
#include "store/light_defaults.h"
#include "store/settings_db.h"

namespace rodent {

namespace {
constexpr int kRemovalPauseMs = 500;  // after a removal, before the rescan
}  // namespace

DeviceWorker::DeviceWorker(DeviceManager& devices, SettingsDb& db, ModelCatalog& models,
                           DeviceEvents& events, Clock& clock)
    : devices_(devices), db_(db), models_(models), events_(events), clock_(clock) {
  devices_.SetStopFlag(&stopping_);
  // An input report ends the worker's wait as a queued task does.
  devices_.SetInputWake([this] { tasks_.Wake(); });
}

DeviceWorker::~DeviceWorker() {
  Stop(1000);
  Join();
  devices_.SetInputWake(nullptr);
  devices_.ClearStopFlag(&stopping_);
}

DeviceWorker::Thread::~Thread() {
  Stop(1000);
  Join();
}

// --- Thread ---------------------------------------------------------------------

void DeviceWorker::Start() {
  if (thread_.IsRunning()) return;
  stopping_.store(false);
  thread_.Start(true);
}

bool DeviceWorker::Stop(int wait_ms) {
  RequestStop();
  const bool ended = thread_.Stop(wait_ms);
  tasks_.Clear();  // queued tasks are dropped
  return ended;
}

void DeviceWorker::Join() { thread_.Join(); }

// --- Queue ----------------------------------------------------------------------

DeviceTask DeviceWorker::Captured(DeviceTask task) const {
  if (task.profile <= 0) task.profile = current_profile();
  if (task.model <= 0) task.model = current_type();
  if (task.id == TaskId::kWriteLightMode && task.light_mode < 0) task.light_mode = current_light_mode();
  return task;
}

bool DeviceWorker::Queue(DeviceTask task) { return tasks_.Push(Captured(std::move(task))); }

// --- Worker turn ------------------------------------------------------------

void DeviceWorker::RunTurn() {
  counters_.turns.fetch_add(1, std::memory_order_relaxed);
  if (stopping_.load()) return;
  DeviceTask task;
  // A task counts as run from the moment it leaves the queue (counted under the
  // queue's lock), so "queue empty and every run task done" means idle.
  if (tasks_.TryPop(&task, &counters_.tasks_run)) {
    std::shared_ptr<void> held;
    if (guard_) {
      held = guard_([this] { return stopping_.load(); });
      if (!held && stopping_.load()) {
        counters_.tasks_done.fetch_add(1, std::memory_order_relaxed);
        if (task.done) task.done(false);
        return;
      }
    }
    RunTask(task);
    return;
  }
  if (has_devices_.load()) {
    // Back ends that tell of arriving input let the worker sleep until a task,
    // a report or a stop comes; the others are polled in short slices.
    if (devices_.InputDriven()) {
      if (!devices_.InputPending()) {
        counters_.idle_waits.fetch_add(1, std::memory_order_relaxed);
        SleepUntilWork();
        return;
      }
      // A report that arrived went to an interface the poll does not read, or
      // was taken by a command's answer loop: forget it rather than poll on.
      if (!HandleNotification()) devices_.ForgetPendingInput();
      return;
    }
    HandleNotification();
    return;
  }
  // No device: sleep until a task arrives (or a stop wakes us).
  counters_.idle_waits.fetch_add(1, std::memory_order_relaxed);
  SleepUntilWork();
}

void DeviceWorker::SleepUntilWork() {
  counters_.sleeping.store(true);
  tasks_.WaitForTask(-1);
  counters_.sleeping.store(false);
}

void DeviceWorker::RequestStop() {
  stopping_.store(true);
  tasks_.Wake();
}

bool DeviceWorker::RunTask(const DeviceTask& queued) {
  const DeviceTask task = Captured(queued);  // a task run directly takes the current profile and model
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    failed_parts_.clear();
  }
  store_failed_.store(false);
  failure_told_.store(false);
  const uint64_t failed_before = counters_.failed_writes.load();
  bool ok = RunTaskBody(task);
  if (counters_.failed_writes.load() != failed_before || store_failed_.load()) ok = false;
  // What the mouse or the receiver reported while the task waited for answers.
  HandleHeldNotices();
  counters_.tasks_done.fetch_add(1, std::memory_order_relaxed);
  events_.OnTaskDone(task, ok);
  if (task.done) task.done(ok);
  return ok;
}

namespace {
// Tasks whose changes are kept when the mouse does not take them.
bool KeepsChanges(TaskId id) {
  return IsWriteTask(id) || id == TaskId::kRestoreDpiDefaults || id == TaskId::kResetLighting ||
         id == TaskId::kFactoryReset;
}
}  // namespace

bool DeviceWorker::RunTaskBody(const DeviceTask& task) {
  if (!KeepsChanges(task.id)) return RunTaskSwitch(task);
  // A write queued for a model that is no longer the selected one would read
  // (and send) the settings of another model's file: it waits until its model
  // is selected and its mouse answers.
  if (IsWriteTask(task.id) || task.id == TaskId::kRestoreDpiDefaults) {
    if (task.model > 0 && task.model != current_type()) {
      LogWarn(TaskName(task.id) + " was queued for model " + std::to_string(task.model) +
              " but model " + std::to_string(current_type()) + " is selected; kept for it");
      KeepUnsent(task);
      TellUnsent(task.model, true);
      WriteProblem problem;
      problem.kind = WriteProblemKind::kWrongModel;
      problem.task = task.id;
      events_.OnWriteProblem(problem);
      return false;
    }
  }
  // A mouse that is away takes nothing: the change stays in the settings and
  // waits for it. (Resets change the settings first, so they run.)
  if (IsWriteTask(task.id) && !MouseReachable()) {
    LogInfo(TaskName(task.id) + ": the mouse is not reachable; the change is kept and sent when it answers");
    KeepUnsent(task);
    TellUnsent(current_type(), true);
    return false;
  }
  // Older changes that the mouse did not take go first, in their order.
  if (!SendUnsent()) {
    KeepUnsent(task);
    TellUnsent(current_type(), true);
    return false;
  }
  const uint64_t failed_before = counters_.failed_writes.load();
  const bool ok = RunTaskSwitch(task);
  if (counters_.failed_writes.load() != failed_before) {
    KeepUnsent(task);
    TellUnsent(current_type(), true);
  }
  return ok;
}

bool DeviceWorker::MouseReachable() const {
  return !shown_unreachable_.load() && devices_.SelectedReachable();
}

void DeviceWorker::KeepUnsent(const DeviceTask& done_task) {
  DeviceTask task = done_task;
  task.done = nullptr;  // its caller has had its answer
  // Resets have changed the settings already: what the mouse misses is the
  // settings they made.
  if (task.id == TaskId::kResetLighting || task.id == TaskId::kFactoryReset) task.id = TaskId::kWriteAllSettings;
  std::vector<DeviceTask> parts{task};
  if (task.id == TaskId::kRestoreDpiDefaults) {
    parts[0].id = TaskId::kWriteDpiStages;
    parts.push_back(parts[0]);
    parts[1].id = TaskId::kWriteDpiColours;
  }
  std::lock_guard<std::mutex> lock(state_mutex_);
  std::vector<DeviceTask>& kept = unsent_[task.model > 0 ? task.model : current_type()];
  for (DeviceTask& part : parts) {
    // A later write of the same kind for the same profile sends the same
    // stored values again: it takes the older one's place.
    auto same = std::find_if(kept.begin(), kept.end(), [&](const DeviceTask& k) { return k.MergesWith(part); });
    if (same != kept.end()) {
      same->MergeFrom(part);
    } else {
      kept.push_back(std::move(part));
    }
  }
}

bool DeviceWorker::SendUnsent() {
  const int type = current_type();
  std::vector<DeviceTask> kept;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    auto it = unsent_.find(type);
    if (it == unsent_.end() || it->second.empty()) return true;
    kept.swap(it->second);
  }
  bool all = true;
  for (DeviceTask& task : kept) {
    if (all && !Stopping()) {
      task.model = type;
      const uint64_t failed_before = counters_.failed_writes.load();
      RunTaskSwitch(task);
      if (counters_.failed_writes.load() == failed_before) continue;
      all = false;
    }
    KeepUnsent(task);  // in its order, for the next time the mouse answers
  }
  if (!Stopping()) LogInfo(all ? "the kept changes reached the mouse" : "the kept changes were not taken again");
  TellUnsent(type, false);
  return all;
}

void DeviceWorker::TellUnsent(int type, bool kept_now) {
  events_.OnUnsent({type, UnsentCount(type), kept_now});
}

int DeviceWorker::UnsentCount(int type) const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  auto it = unsent_.find(type);
  return it == unsent_.end() ? 0 : static_cast<int>(it->second.size());
}

bool DeviceWorker::RunTaskSwitch(const DeviceTask& task) {
  switch (task.id) {
    case TaskId::kStartupScan:
    case TaskId::kScanAfterArrival:
      Rescan({.rebuild_support_table = true,
              .pause_ms = task.id == TaskId::kScanAfterArrival ? 1 : 0,
              .stop_ends_after_scan = true,
              .refresh_before_read = true,
              .firmware_check = true});
      return true;
    case TaskId::kReadAfterRemoval:
      Rescan({.pause_ms = kRemovalPauseMs, .stop_ends_pause = true});
      return true;
    case TaskId::kReadWithoutScan: return ReadWithoutScan(task.device_type);
    case TaskId::kWriteAllSettings: return WriteAllSettings(task);
    case TaskId::kWriteKeyFunctions: return WriteKeyFunctions(task);
    case TaskId::kSendKeyProbe: return SendKeyProbe(task);
    case TaskId::kWriteLightMode: return WriteLightMode(task);
    case TaskId::kWriteDpiStages:
    case TaskId::kWriteDpiColours:
    case TaskId::kWriteReportRate:
    case TaskId::kWriteSensorParameters:
    case TaskId::kWritePowerParameters: {
      const std::optional<StoredValues> v = ValuesFor(task);
      if (!v) return false;
      switch (task.id) {
        case TaskId::kWriteDpiStages: return WriteDpiStages(*v);
        case TaskId::kWriteDpiColours: return WriteDpiColours(*v);
        case TaskId::kWriteReportRate: return WriteReportRate(*v);
        case TaskId::kWriteSensorParameters: return WriteSensorParameters(*v);
        default: return WritePowerParameters(*v);
      }
    }
    case TaskId::kResetLighting: return ResetLighting();
    case TaskId::kRestoreDpiDefaults: return RestoreDpiDefaults(task);
    case TaskId::kFactoryReset: return FactoryReset();
    case TaskId::kUpdateCheck:
      if (updates_.check) updates_.check();
      return true;
    case TaskId::kFirmwareUpdateCheck:
      if (updates_.firmware_check) updates_.firmware_check();
      return true;
    case TaskId::kDownloadAppUpdate:
      if (updates_.app_download) updates_.app_download();
      return true;
    case TaskId::kFirmwareUpgrade:
      if (updates_.firmware_upgrade) updates_.firmware_upgrade();
      Pause(100);
      events_.OnUpgradeFinished();
      Pause(100);
      return true;
    case TaskId::kNone:
      if (task.work) return task.work();
      break;
  }
  return true;  // not a task: removed and ignored
}

// --- Helpers ----------------------------------------------------------------

bool DeviceWorker::Pause(int ms) {
  // In slices, so that a stop is seen within 10 ms.
  int left = ms;
  while (left > 0) {
    if (stopping_.load()) return false;
    const int step = std::min(left, kNotifySliceMs);
    clock_.SleepMs(step);
    left -= step;
  }
  return !stopping_.load();
}

int DeviceWorker::ConfigInt(int profile, const char16_t* key) {
  std::u16string value;
  if (!db_.GetConfigValue(profile, key, value)) return 0;
  return ParseDecimalInt(value);
}

bool DeviceWorker::SetConfigInt(int profile, const char16_t* key, int value) {
  if (store_failed_.load()) return false;  // this task already found the file unusable
  if (db_.SetConfigValue(profile, key, ToU16(value))) return true;
  LogWarn("could not store " + ToUtf8(key) + " in " + db_.path());
  // Told once per task; the task then stops storing (each further write
  // would wait out the busy time-out again).
  if (!store_failed_.exchange(true)) events_.OnStoreProblem({StoreProblemKind::kUnavailable, db_.path(), {}});
  return false;
}

StoredValues StoredValues::Read(SettingsDb& db, int profile) {
  StoredValues v;
  v.ok = db.GetConfigValues(profile, v.values) > 0;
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

void StoredValues::Put(const std::u16string& key, int value) { values[key] = ToU16(value); }

std::optional<StoredValues> DeviceWorker::ValuesFor(const DeviceTask& task) {
  StoredValues v = StoredValues::Read(db_, task.profile);
  if (!v.ok && task.values.empty()) {
    LogWarn(TaskName(task.id) + ": the settings of profile " + std::to_string(task.profile) +
            " could not be read from " + db_.path() + "; nothing was sent");
    WriteProblem problem;
    problem.kind = WriteProblemKind::kStoreFailed;
    problem.task = task.id;
    problem.file = db_.path();
    events_.OnWriteProblem(problem);
    return std::nullopt;
  }
  for (const auto& [key, value] : task.values) v.Put(key, value);
  return v;
}

bool DeviceWorker::Transact(CommandReport& report, bool failure_step) {
  const int code = report.command();
  if (devices_.SendCommand(report, TransferLengthOf(report.command()))) return true;
  if (Stopping()) return false;  // given up for the stop, not a failure of the mouse
  if (!failure_step) {
    LogInfo("the mouse did not answer read command " + std::to_string(code));
    return false;
  }
  LogWarn("the mouse did not answer write command " + std::to_string(code));
  counters_.failed_writes.fetch_add(1, std::memory_order_relaxed);
  CommonFailureStep();
  return false;
}

void DeviceWorker::PartFailed(const std::string& part) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  failed_parts_.push_back(part);
}

void DeviceWorker::RefreshPages(bool with_selector, bool settings_page) {
  PagesEvent e;
  e.profile = current_profile();
  e.selector = with_selector;
  e.lighting = supports_lighting();
  e.settings_page = settings_page;
  events_.OnSettingsRead(e);
}

void DeviceWorker::ShowBattery(int type) {
  events_.OnBattery(BatteryEvent{type, battery_level(), battery_status()});
}

// --- State --------------------------------------------------------------------

std::u16string DeviceWorker::firmware_version() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return firmware_version_;
}

DeviceDescription DeviceWorker::description() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return description_;
}

bool DeviceWorker::WasRead(int type) const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return read_once_.count(type) != 0;
}

void DeviceWorker::ClearReadOnce() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  read_once_.clear();
}

// --- Models ---------------------------------------------------------------------

FileModelCatalog::FileModelCatalog(std::vector<DeviceModelEntry> models, std::filesystem::path program_folder,
                                   std::filesystem::path data_folder)
    : models_(std::move(models)),
      program_folder_(std::move(program_folder)),
      data_folder_(std::move(data_folder)) {}

ModelLoad FileModelCatalog::Load(int type, SettingsDb& db) {
  ModelLoad load;
  const DescriptionLoad d = LoadDeviceDescription(models_, type, program_folder_, data_folder_, db, load.description);
  load.database = d.database;
  load.current_profile = d.current_profile;
  {
    std::lock_guard lock(light_modes_mutex_);
    light_modes_ = load.description.light_modes;
  }
  // Type 101 (or any type without a model row) has no description to load.
  if (!d.file_loaded && !load.description.device_attr.empty()) {
    LogWarn("the description of model " + std::to_string(type) + " did not load from " +
            DescriptionFile(program_folder_, load.description.device_attr).string());
  }
  return load;
}

void FileModelCatalog::ApplyDefaults(int type, SettingsDb& db, int profile, bool full) {
  if (!ApplyDeviceDefaults(models_, type, program_folder_, db, profile,
                           full ? DefaultsScope::kFull : DefaultsScope::kDpiOnly)) {
    LogWarn("the defaults of model " + std::to_string(type) + " could not be applied to profile " +
            std::to_string(profile));
  }
}

void FileModelCatalog::CreateDefaultLights(SettingsDb& db, int profile) {
  std::array<bool, 6> modes;
  {
    std::lock_guard lock(light_modes_mutex_);
    modes = light_modes_;
  }
  if (CreateDefaultLightRows(db, profile, modes) < 0) {
    LogWarn("the lighting modes of profile " + std::to_string(profile) + " could not be stored");
  }
}

}  // namespace rodent
