#pragma once
// DeviceMainDef: the main window's device state and the work of the device
// worker thread -- the task table, the read tasks, the write tasks, the
// notification poll. The main window derives from it (and from CThreadBasic and
// MDialog) and implements the hooks below: page refreshes, the device
// description, the transient windows and everything else the window owns. The
// worker reaches the few toolkit controls it updates directly (battery, device
// list, device title, DPI slider, DPI control, stage-count list, tab strip)
// through pointers the window sets at InitUI; every pointer may be null.
//
// Wiring in the window:
//   class DeviceMainDlg : public MDialog, public CThreadBasic, public DeviceMainDef {
//     void Run() override { RunTurn(); }
//     void OnStopRequested() override { RequestStop(); }
//     ~DeviceMainDlg() { Stop(1000); Join(); ... }   // Join before members go
//   };
//
// Threads. UI-thread handlers store settings and call QueueTask; everything
// named "worker" below runs on the worker thread only. Fields read by both
// threads are atomics or guarded by `state_mutex_`; no lock is held across
// device I/O.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "device/command_report.h"
#include "device/task_queue.h"
#include "files/app_config.h"
#include "store/records.h"

namespace rodent {

class DeviceManager;
class SettingsDb;
class BatteryCtrl;
class CDeviceList;
class CDeviceState;
class DPIControl;
class DPISlider;
class MComboBox;
class MDialog;
class MTabCtrl;

// Device task ids.
namespace task {
inline constexpr int kStartupScan = 1;
inline constexpr int kScanAfterArrival = 2;
inline constexpr int kReadAfterRemoval = 3;
inline constexpr int kReadWithoutScan = 4;
inline constexpr int kWriteAllSettings = 5;
inline constexpr int kWriteKeyFunctions = 6;
inline constexpr int kSendKeyProbe = 7;
inline constexpr int kWriteLightMode = 8;
inline constexpr int kWriteDpiStages = 9;
inline constexpr int kWriteDpiColours = 10;
inline constexpr int kWriteReportRate = 11;
inline constexpr int kWriteSensorParameters = 12;
inline constexpr int kWritePowerParameters = 13;
inline constexpr int kResetLighting = 17;
inline constexpr int kRestoreDpiDefaults = 18;
inline constexpr int kFactoryReset = 20;
inline constexpr int kUpdateCheck = 23;
inline constexpr int kFirmwareUpdateCheck = 24;
inline constexpr int kDownloadAppUpdate = 26;
inline constexpr int kFirmwareUpgrade = 27;
}  // namespace task

// Language texts of the device title.
inline constexpr int kTextNoDevice = 50;
inline constexpr int kTextCable = 51;
inline constexpr int kTextReceiver = 52;
inline constexpr int kTextFirmwareLabel = 551;
inline constexpr int kTextFirmwareSecond = 580;

// Counters of the worker's idle cost (benchmarks, tests).
struct WorkerCounters {
  std::atomic<uint64_t> turns{0};
  std::atomic<uint64_t> tasks_run{0};
  std::atomic<uint64_t> tasks_done{0};     // tasks that have ended
  std::atomic<uint64_t> failed_writes{0};  // write reports that were not answered
  std::atomic<uint64_t> notification_reads{0};  // HID reads of the notification poll
  std::atomic<uint64_t> idle_waits{0};          // waits for a task with no device
};

// A profile's configuration values, read at once by a write task or a page
// refresh (one database read instead of one per key).
struct StoredValues {
  static StoredValues Read(SettingsDb& db, int profile);
  std::map<std::u16string, std::u16string> values;
  // The text of `key`; empty when missing.
  std::u16string Text(const std::u16string& key) const;
  // Decimal text as an integer; 0 for a missing key or text that is no number.
  int Int(const std::u16string& key) const;
};

class DeviceMainDef {
 public:
  DeviceMainDef(DeviceManager& devices, SettingsDb& db, Clock& clock = SystemClock());
  virtual ~DeviceMainDef();
  DeviceMainDef(const DeviceMainDef&) = delete;
  DeviceMainDef& operator=(const DeviceMainDef&) = delete;

  // --- Queue (any thread) ---------------------------------------------------
  void QueueTask(int id) { tasks_.QueueTask(id); }
  DeviceTaskQueue& tasks() { return tasks_; }

  // --- Worker ----------------------------------------------------------------
  // One turn: the first queued task; else, with devices present, one
  // notification poll (up to 100 ms in 10 ms slices, ending early when a task
  // arrives); else a wait until a task arrives.
  void RunTurn();
  // Any thread: ends waits and pauses of the worker; long tasks stop between
  // two reports. Called from CThreadBasic::OnStopRequested.
  void RequestStop();
  bool Stopping() const { return stopping_.load(); }
  // Runs the task of `id`; ids not in the table do nothing.
  void RunTask(int id);

  // Read tasks.
  void ReadAfterScan(int pause_ms);
  void ReadAfterRemoval();
  void ReadWithoutScan();
  void ReadAfterLink();
  void RebuildSupportTable();
  void RescanDevices();
  bool ReadDeviceConfiguration();
  bool RereadAfterLink();
  void CommonFailureStep();

  // Write tasks (true when every report was answered).
  bool WriteAllSettings();
  bool WriteKeyFunctions();
  bool SendKeyProbe();
  bool WriteLightMode();
  bool WriteDpiStages();
  bool WriteDpiColours();
  bool WriteReportRate();
  bool WriteSensorParameters();
  bool WritePowerParameters();
  // The same writes from values read before (the full write reads once).
  bool WriteDpiStages(const StoredValues& v);
  bool WriteDpiColours(const StoredValues& v);
  bool WriteReportRate(const StoredValues& v);
  bool WriteSensorParameters(const StoredValues& v);
  bool WritePowerParameters(const StoredValues& v);
  bool ResetLighting();
  bool RestoreDpiDefaults();
  bool FactoryReset();
  // Sends the macro `macro_id` as the macro of key slot `key_slot` (0x08).
  // False when the macro does not exist, has more events than the upload
  // format carries (MacroUploadRefused is called), or a packet failed.
  bool UploadMacro(int key_slot, int macro_id);

  // Notifications.
  void HandleNotification();

  // --- State ------------------------------------------------------------------
  // Set by the window before the worker starts.
  void SetSupportRows(std::vector<ConfigSupportRow> rows) { support_rows_ = std::move(rows); }

  bool has_devices() const { return has_devices_.load(); }
  bool attached() const { return attached_.load(); }
  bool mouse_link() const { return mouse_link_.load(); }
  int current_type() const { return current_type_.load(); }
  void set_current_type(int type) { current_type_.store(type); }
  int current_profile() const { return current_profile_.load(); }
  void set_current_profile(int profile) { current_profile_.store(profile); }

  // Identity values of the last read.
  int sensor_code() const { return sensor_code_.load(); }
  int max_dpi() const { return max_dpi_.load(); }
  int dpi_step() const { return dpi_step_.load(); }
  int rate_class() const { return rate_class_.load(); }
  void set_rate_class(int rate_class) { rate_class_.store(rate_class); }
  int battery_level() const { return battery_level_.load(); }
  int battery_status() const { return battery_status_.load(); }
  std::u16string firmware_version() const;  // "105" for bytes 0x01 0x05; empty before a read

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

  // Pending macro upload: set by the key page before it queues task 6.
  void SetPendingMacro(int key_slot);
  int pending_macro_slot() const { return pending_slot_.load(); }

  // The dialog confirmed (DoOK) after task 27; null for none.
  void SetDialogToConfirm(MDialog* dialog) { confirm_dialog_.store(dialog); }

  // Toolkit controls the worker updates directly (set at InitUI; may be null).
  struct Controls {
    BatteryCtrl* battery = nullptr;
    CDeviceList* device_list = nullptr;
    CDeviceState* device_title = nullptr;
    DPISlider* dpi_slider = nullptr;
    DPIControl* dpi_control = nullptr;
    MComboBox* stage_count_list = nullptr;
    MTabCtrl* tabs = nullptr;
  };
  void SetControls(const Controls& controls) { controls_ = controls; }

  WorkerCounters& counters() { return counters_; }

  static constexpr int kNotifySliceMs = 10;
  static constexpr int kNotifyWindowMs = 100;

 protected:
  // --- Hooks the window implements -------------------------------------------
  // Loads the description of device type `type` (switches the settings file
  // to that model and makes sure its profiles exist; the window then sets the
  // current profile).
  virtual void LoadDeviceDescription(int type) = 0;
  // Writes the description's defaults into the current profile (DPI part only
  // or everything).
  virtual void ApplyDeviceDefaults(bool full) = 0;
  virtual bool DeviceSupportsLighting() = 0;
  virtual void RefreshProfileSelector() = 0;
  virtual void RefreshKeyPage() = 0;
  virtual void RefreshMacroList() = 0;
  virtual void RefreshDpiPage() = 0;
  virtual void RefreshLightPage() = 0;
  virtual void RefreshSettingsPage() = 0;
  // Rebuilds the DPI page's stage list after the mouse changed the count.
  virtual void RefreshDpiStages() = 0;
  // Creates the default light rows of `profile` (after the task deleted them).
  virtual void CreateDefaultLights(int profile) = 0;
  virtual void CloseSubWindows() = 0;
  virtual void StopMacroRecording() = 0;
  // The device pages and the home page (tab strip, device area).
  virtual void ShowDevicePages() = 0;
  virtual void HideDevicePages() = 0;
  virtual void SetDeviceListVisible(bool visible) = 0;
  virtual void ShowNoDeviceHint() = 0;
  // The DPI notice window, when the description's show_dpitips is on.
  virtual void ShowDpiNotice(int dpi) = 0;
  // The firmware version on the device page ("%s: %s.%s", and a second field).
  virtual void ShowFirmwareVersion(const std::u16string& text, const std::u16string& second) = 0;
  // A macro could not be uploaded because it has more than 101 events.
  virtual void MacroUploadRefused(int key_slot, int macro_id, int event_count) = 0;

  // The physical key number of the button selected on the key page (key
  // probe, task 7); -1 sends nothing.
  virtual int SelectedKeyNumber() { return -1; }

  // Update tasks (the update module); by default nothing.
  virtual void RunUpdateCheck() {}
  virtual void RunFirmwareUpdateCheck() {}
  virtual void RunAppUpdateDownload() {}
  virtual void RunFirmwareUpgrade() {}

  // --- Display updates (the controls above; tests override to observe) -------
  // Battery control and the device list's battery of `type`.
  virtual void SetBatteryDisplays(int type, int level, int status);
  virtual void SetDeviceTitle(int text_id);
  virtual void SetListDeviceState(int type, int mode, int state);
  virtual void SetListAllDeviceState(int state);
  virtual void SetListDeviceVersion(int type, int release);
  // Selects `type` in the device list and returns the list's choice.
  virtual int SelectInDeviceList(int type);
  virtual int OnlineDeviceCount();
  virtual void SetDpiSliderRange(int min_pos, int max_pos, const std::u16string& max_text,
                                 const std::u16string& step_text);
  virtual void SetDpiSliderPosition(int pos);
  virtual void SelectDpiStage(int index);
  virtual int DpiOfStage(int index);
  virtual void SelectStageCount(int count);
  virtual void SelectTab(int index);
  virtual void ConfirmDialog(MDialog* dialog);

  // Interruptible pause on the injected clock; false when a stop cut it short.
  bool Pause(int ms);
  int ConfigInt(const char16_t* key);
  StoredValues LoadStoredValues();
  bool SetConfigInt(const char16_t* key, int value);
  bool Send(CommandReport& report);

  DeviceManager& devices_;
  SettingsDb& db_;
  Clock& clock_;

 private:
  bool ReadSequence(bool full_identity);
  void ApplyIdentity(const IdentityBlock& identity, bool show_battery);
  void StoreLightingAnswer(const CommandReport& answer, bool make_current);
  std::optional<MacroRecord> UploadableMacro(int macro_id);
  void HandleDpiReport(const ReportBytes& report);
  void HandleLinkReport(const ReportBytes& report, int type);
  bool ReadNotificationSliced(ReportBytes& buffer, int& type);
  bool IdentityAttempt(IdentityBlock& identity);
  void RunPendingMacroUpload();
  void RefreshPages(bool with_selector);

  DeviceTaskQueue tasks_;
  std::atomic<bool> stopping_{false};
  Controls controls_;
  WorkerCounters counters_;

  std::vector<ConfigSupportRow> support_rows_;
  std::atomic<bool> has_devices_{false};
  std::atomic<bool> attached_{false};
  std::atomic<bool> mouse_link_{false};
  std::atomic<int> current_type_{0};
  std::atomic<int> current_profile_{1};
  std::atomic<int> sensor_code_{-1};
  std::atomic<int> max_dpi_{26000};
  std::atomic<int> dpi_step_{50};
  std::atomic<int> rate_class_{4};
  std::atomic<int> battery_level_{0};
  std::atomic<int> battery_status_{0};
  std::atomic<int> stage_count_{6};
  std::atomic<int> stage_index_{0};
  std::atomic<int> light_mode_{0};
  std::atomic<int> pending_slot_{-1};
  std::atomic<bool> macro_pending_{false};
  std::atomic<MDialog*> confirm_dialog_{nullptr};

  mutable std::mutex state_mutex_;  // guards the two below
  std::set<int> read_once_;
  std::u16string firmware_version_;
};

}  // namespace rodent
