#pragma once
// DeviceWorker: the device worker. It owns the task queue, the worker thread
// (with its bounded stop) and all device I/O: the task table, the read tasks,
// the write tasks and the notification poll. It knows nothing of the window:
// what it has to say goes through DeviceEvents, and what it needs to know of
// the models comes from a ModelCatalog.
//
// Threads. Anyone calls QueueTask and the state getters; everything else runs
// on the worker thread (or, in tests, on the thread that drives RunTurn and
// RunTask with no worker thread started). Fields read by both threads are
// atomics or guarded by `state_mutex_`; no lock is held across device I/O.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "protocol/command_report.h"
#include "device/device_events.h"
#include "device/device_task.h"
#include "device/task_queue.h"
#include "device/task_sink.h"
#include "device/worker_thread.h"
#include "files/app_config.h"
#include "store/records.h"

namespace rodent {

class DeviceManager;
class SettingsDb;

// Counters of the worker's idle cost (benchmarks, tests).
struct WorkerCounters {
  std::atomic<uint64_t> turns{0};
  std::atomic<uint64_t> tasks_run{0};
  std::atomic<uint64_t> tasks_done{0};     // tasks that have ended
  std::atomic<uint64_t> failed_writes{0};  // write reports that were not answered
  std::atomic<uint64_t> notification_reads{0};  // HID reads of the notification poll
  std::atomic<uint64_t> idle_waits{0};          // waits for a task with no device
  // True while the worker sleeps with nothing to do (no task, no report
  // waiting to be read): tests wait for it to know the worker has settled.
  std::atomic<bool> sleeping{false};
};

// A profile's configuration values, read at once by a write task or a page
// refresh (one database read instead of one per key).
struct StoredValues {
  static StoredValues Read(SettingsDb& db, int profile);
  std::map<std::u16string, std::u16string> values;
  bool ok = false;  // the read found the profile's rows
  // The text of `key`; empty when missing.
  std::u16string Text(const std::u16string& key) const;
  // Decimal text as an integer; 0 for a missing key or text that is no number.
  int Int(const std::u16string& key) const;
  // Sets `key` (the values a task carries override the stored ones).
  void Put(const std::u16string& key, int value);
};

// The update work of tasks 23, 24, 26 and 27 (the update module); empty
// functions do nothing.
struct UpdateJobs {
  std::function<void()> check;
  std::function<void()> firmware_check;
  std::function<void()> app_download;
  std::function<void()> firmware_upgrade;
};

class DeviceWorker final : private TaskSink {
 public:
  DeviceWorker(DeviceManager& devices, SettingsDb& db, ModelCatalog& models, DeviceEvents& events,
               Clock& clock = SystemClock());
  ~DeviceWorker() override;
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // --- Thread ---------------------------------------------------------------
  // Starts the worker thread (once; no effect while it runs).
  void Start();
  // Asks the thread to stop and waits at most `wait_ms` for it; queued tasks
  // are dropped. True when it has ended. Join() must follow before the
  // objects the worker uses go (the destructor joins).
  bool Stop(int wait_ms = 1000);
  void Join();
  bool IsRunning() const { return thread_.IsRunning(); }
  bool ThreadAlive() const { return thread_.ThreadAlive(); }

  // --- Queue (any thread) ---------------------------------------------------
  // Queues `task`; a profile or model of 0 is filled with the current one now.
  // True when it merged into a queued task.
  bool Queue(DeviceTask task);
  bool QueueTask(TaskId id) { return Queue(MakeTask(id)); }
  // Device-change handling queues through this.
  TaskSink& sink() { return *this; }
  DeviceTaskQueue& tasks() { return tasks_; }

  // --- Turns (worker thread, or a test's thread) ---------------------------
  // One turn: the first queued task; else, with devices present, one
  // notification read when a report arrived (back ends that tell of input) or
  // one poll (up to 100 ms in 10 ms slices, ending early when a task arrives;
  // back ends that cannot tell); else a wait until a task, an input report or
  // a stop arrives.
  void RunTurn();
  // Any thread: ends waits and pauses of the worker; long tasks stop between
  // two reports.
  void RequestStop();
  bool Stopping() const { return stopping_.load(); }
  // Runs `task` now (a profile or model of 0 taken from the current ones); ids
  // not in the table do nothing. True when nothing failed.
  bool RunTask(const DeviceTask& task);
  bool RunTask(TaskId id) { return RunTask(MakeTask(id)); }

  // Read tasks.
  // A rescan: optionally the support table again, a pause, then "close the
  // handles, scan, select" (RescanDevices) and, with a mouse attached, the read.
  struct RescanSteps {
    bool rebuild_support_table = false;  // first: the support rows again, the stored model loaded
    int pause_ms = 0;                    // before the scan
    bool stop_ends_pause = false;        // a stop during the pause ends the task before the scan
    bool stop_ends_after_scan = false;   // a stop seen after the scan ends the task before the read
    bool refresh_before_read = false;    // the pages show the selected mouse before it is read
    bool firmware_check = false;         // after a good read
  };
  void Rescan(const RescanSteps& steps);
  bool ReadWithoutScan(int type);
  void ReadAfterLink();
  void RebuildSupportTable();
  void RescanDevices();
  bool ReadDeviceConfiguration();
  bool RereadAfterLink();
  // After a write the mouse did not take, and when a read finds the mouse not
  // linked: the mouse is shown as not reachable (its card offline, the
  // no-device title, the pages hidden) until it links or answers again.
  void CommonFailureStep();

  // Notifications: one read pass and its handling; false when nothing was read.
  bool HandleNotification();

  // --- State ------------------------------------------------------------------
  // Set before the worker starts.
  void SetSupportRows(std::vector<ConfigSupportRow> rows) { support_rows_ = std::move(rows); }
  void SetUpdateJobs(UpdateJobs jobs) { updates_ = std::move(jobs); }
  // Held around every task the queue hands over: the window takes the mice's
  // locks here, so that no other program talks to them during a task. It is
  // given a "stopping" test to poll while it waits; what it returns is kept
  // until the task ends. A null result while stopping drops the task.
  using TaskGuard = std::function<std::shared_ptr<void>(const std::function<bool()>& stopping)>;
  void SetTaskGuard(TaskGuard guard) { guard_ = std::move(guard); }
  // On the worker thread (a task's `done`): the pages show the stored settings
  // again, after a task whose values were stored by someone else (rodentctl).
  void ShowStoredSettings() { RefreshPages(false); }
  // True: the first read copies the mouse's settings only into a settings
  // file no read has filled yet (rodentctl, whose every command is a run of
  // its own); false: once per model and run (the window). Before Start().
  void SetCopyOncePerFile(bool on) { copy_once_per_file_.store(on); }
  // The models' catalog and the description of the model loaded last.
  ModelCatalog& models() { return models_; }
  DeviceDescription description() const;

  bool has_devices() const { return has_devices_.load(); }
  bool attached() const { return attached_.load(); }
  bool mouse_link() const { return mouse_link_.load(); }
  int current_type() const { return current_type_.load(); }
  int current_profile() const { return current_profile_.load(); }
  // The pages' profile switch (UI thread) and set-up.
  void set_current_profile(int profile) { current_profile_.store(profile); }
  bool supports_lighting() const { return lighting_.load(); }
  // Set by every model switch; for a caller that knows the model without one.
  void set_supports_lighting(bool on) { lighting_.store(on); }
  void set_current_type(int type) { current_type_.store(type); }

  // Identity values of the last read.
  int sensor_code() const { return sensor_code_.load(); }
  int max_dpi() const { return max_dpi_.load(); }
  int dpi_step() const { return dpi_step_.load(); }
  int rate_class() const { return rate_class_.load(); }
  // The device type whose identity gave the values above (0 before a read). A
  // switch to a model that is not read (on its cable) leaves another's here.
  int identity_type() const { return identity_type_.load(); }
  int battery_level() const { return battery_level_.load(); }
  int battery_status() const { return battery_status_.load(); }
  std::u16string firmware_version() const;  // "105" for bytes 0x01 0x05; empty before a read

  // Writes kept for `type` because its mouse did not take them; they are sent
  // before anything is read from that mouse again.
  int UnsentCount(int type) const;

  // Device types whose settings were copied into the database in this run.
  bool WasRead(int type) const;
  void ClearReadOnce();  // factory reset request (UI thread)

  // The DPI page's mirrors of the device's stage count and active stage.
  int device_stage_count() const { return stage_count_.load(); }
  void set_device_stage_count(int count) { stage_count_.store(count); }
  int device_stage_index() const { return stage_index_.load(); }
  void set_device_stage_index(int index) { stage_index_.store(index); }

  // The current lighting mode (light page and the lighting tasks).
  int current_light_mode() const { return light_mode_.load(); }
  void set_current_light_mode(int mode) { light_mode_.store(mode); }

  WorkerCounters& counters() { return counters_; }

  static constexpr int kNotifySliceMs = 10;
  static constexpr int kNotifyWindowMs = 100;
  static constexpr int kProfileCount = 4;      // profiles a model's settings file holds
  static constexpr int kKeyProfileCount = 5;   // profiles whose keys and lights a reset clears

  // Interruptible pause on the injected clock; false when a stop cut it short.
  bool Pause(int ms);

 private:
  class Thread final : public WorkerThread {
   public:
    explicit Thread(DeviceWorker& worker) : worker_(worker) {}
    ~Thread() override;

   protected:
    void Run() override { worker_.RunTurn(); }
    void OnStopRequested() override { worker_.RequestStop(); }

   private:
    DeviceWorker& worker_;
  };

  // TaskSink (device changes).
  void QueueTask(int id) override { QueueTask(static_cast<TaskId>(id)); }

  DeviceTask Captured(DeviceTask task) const;
  void SleepUntilWork();
  bool RunTaskBody(const DeviceTask& task);
  bool RunTaskSwitch(const DeviceTask& task);  // the task table
  // The selected mouse takes commands now: it has not been shown as not
  // reachable, and it is on its cable or linked behind its receiver.
  bool MouseReachable() const;

  // Writes (true when every report was answered).
  bool WriteAllSettings(const DeviceTask& task);
  bool WriteKeyFunctions(const DeviceTask& task);
  bool SendKeyProbe(const DeviceTask& task);
  bool WriteLightMode(const DeviceTask& task);
  bool WriteDpiStages(const StoredValues& v);
  bool WriteDpiColours(const StoredValues& v);
  bool WriteReportRate(const StoredValues& v);
  bool WriteSensorParameters(const StoredValues& v);
  bool WritePowerParameters(const StoredValues& v);
  bool ResetLighting();
  bool RestoreDpiDefaults(const DeviceTask& task);
  bool FactoryReset();
  // Sends the macro `macro_id` as the macro of key slot `key_slot` (0x08).
  bool UploadMacro(int key_slot, int macro_id);
  std::optional<MacroRecord> UploadableMacro(int macro_id);
  // The values a write task sends: the stored ones of its profile with the
  // task's own on top. Reports a store failure and returns nullopt when the
  // profile's values cannot be read and the task carries none.
  std::optional<StoredValues> ValuesFor(const DeviceTask& task);

  // Switches to model `type` (settings file and description).
  void LoadModel(int type);
  // Makes `type` the selected model everywhere: the manager's selection, the
  // stored "DeviceType", its settings file and description, and the sensor
  // and rate class of its last identity in this run.
  void SwitchModel(int type);
  void ApplySensor(const IdentityBlock& identity);
  // Unsolicited reports: one dispatch; `other` for a report from a receiver
  // that is not the selected interface.
  void Dispatch(const ReportBytes& report, int type, bool other);
  // The notices a command's answer loop held, in order.
  void HandleHeldNotices();
  void HandleOtherLink(const ReportBytes& report, int type);
  // Keeps a write the mouse did not take (merged with a kept one of its kind).
  void KeepUnsent(const DeviceTask& task);
  // Sends the kept writes of the selected model; false when one failed again.
  bool SendUnsent();
  void TellUnsent(int type, bool kept_now);
  // The selected mouse answers again after it was shown as not reachable.
  void ShowReachable();
  // The read sequence.
  bool ReadSequence(bool full_identity);
  // Steps 7 to 13 of the read: the mouse's settings into the current profile.
  // False when a stop or the settings file ended it early.
  bool CopyMouseSettings();
  void ApplyIdentity(const IdentityBlock& identity, bool show_battery);
  void StoreLightingAnswer(const CommandReport& answer, int profile, bool make_current);
  void HandleDpiReport(const ReportBytes& report);
  void HandleLinkReport(const ReportBytes& report, int type);
  bool ReadNotificationSliced(ReportBytes& buffer, int& type, bool& other);
  bool IdentityAttempt(IdentityBlock& identity);
  void RefreshPages(bool with_selector, bool settings_page = false);
  void ShowBattery(int type);
  // Selects the model shown after a scan or a late link: `stored` when an
  // identified mouse has it, else the first identified one; 0 for none.
  int ChooseType(int stored) const;
  int OnlineCount() const;

  int ConfigInt(int profile, const char16_t* key);
  bool SetConfigInt(int profile, const char16_t* key, int value);
  // The one send path: the transfer length comes from the command table; a
  // write that is not answered is counted and, with `failure_step`, followed
  // by the failure step. Reads pass false (a failed read only skips its values).
  bool Transact(CommandReport& report, bool failure_step = true);
  // Records a failed part of the running task (for its report).
  void PartFailed(const std::string& part);

  DeviceManager& devices_;
  SettingsDb& db_;
  ModelCatalog& models_;
  DeviceEvents& events_;
  Clock& clock_;

  DeviceTaskQueue tasks_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> store_failed_{false};  // the running task could not store a value
  WorkerCounters counters_;
  UpdateJobs updates_;
  TaskGuard guard_;

  std::vector<ConfigSupportRow> support_rows_;
  std::atomic<bool> has_devices_{false};
  std::atomic<bool> attached_{false};
  std::atomic<bool> mouse_link_{false};
  std::atomic<bool> lighting_{false};
  std::atomic<int> current_type_{0};
  std::atomic<int> current_profile_{1};
  std::atomic<int> sensor_code_{-1};
  std::atomic<int> identity_type_{0};
  std::atomic<int> max_dpi_{26000};
  std::atomic<int> dpi_step_{50};
  std::atomic<int> rate_class_{4};
  std::atomic<int> battery_level_{0};
  std::atomic<int> battery_status_{0};
  std::atomic<int> stage_count_{6};
  std::atomic<int> stage_index_{0};
  std::atomic<int> light_mode_{0};
  std::atomic<bool> shown_unreachable_{false};  // the failure step hid the selected mouse
  std::atomic<bool> failure_told_{false};       // ... and told the window so in this turn

  std::atomic<bool> copy_once_per_file_{false};

  mutable std::mutex state_mutex_;  // guards the six below
  DeviceDescription description_;
  std::set<int> read_once_;
  std::map<int, IdentityBlock> identities_;          // the last identity of each model
  std::map<int, std::vector<DeviceTask>> unsent_;     // writes kept per model, oldest first
  std::u16string firmware_version_;
  std::vector<std::string> failed_parts_;  // parts of the running task that failed

  // Declared last: destroyed (joined) first.
  Thread thread_{*this};
};

}  // namespace rodent
