#pragma once
// The device worker over emulated mice: a settings database in a scratch
// folder, a device manager on the emulator, and a DeviceWorker whose events
// (and model catalog) are recorded as lines of text.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/texts.h"
#include "device/device_events.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "emulator/emulator.h"
#include "platform/app_settings.h"
#include "store/settings_db.h"
#include "support/temp_folder.h"

namespace rodent::test {

// The support rows of the shipped models (config.xml order).
std::vector<ConfigSupportRow> ShippedSupportRows();

// Every event and every catalog call as a line of text, in the words of the
// window's displays ("Title 52", "ListState 1 1 1", "RefreshKeyPage" ...).
class RecordingEvents : public DeviceEvents, public ModelCatalog {
 public:
  std::vector<std::string> Log() const;
  void ClearLog();
  bool Logged(const std::string& line) const;
  int CountOf(const std::string& line) const;
  void Add(const std::string& line);

  // What the catalog's model says about lighting.
  bool lighting = true;
  std::function<void(bool full)> on_defaults;  // what ApplyDefaults writes
  // A dialog waits for the firmware upgrade (logged as "Confirm dialog").
  std::atomic<bool> dialog_waiting{false};
  // Problems as told.
  std::vector<WriteProblem> write_problems() const;
  std::vector<StoreProblem> store_problems() const;

  // DeviceEvents
  void OnScan(const ScanEvent& e) override;
  void OnConnection(const ConnectionEvent& e) override;
  void OnModelLoaded(const ModelEvent& e) override;
  void OnSettingsRead(const PagesEvent& e) override;
  void OnSensor(const SensorEvent& e) override;
  void OnBattery(const BatteryEvent& e) override;
  void OnStage(const StageEvent& e) override;
  void OnVersions(const VersionsEvent& e) override;
  void OnWriteProblem(const WriteProblem& e) override;
  void OnStoreProblem(const StoreProblem& e) override;
  void OnUnsent(const UnsentEvent& e) override {
    Add("Unsent " + std::to_string(e.type) + " " + std::to_string(e.count) + (e.kept_now ? " kept" : ""));
  }
  void OnUpgradeFinished() override;
  void OnTaskDone(const DeviceTask& task, bool ok) override {
    if (on_task_done) on_task_done(task, ok);
  }
  // Called on the worker's thread when a task has ended (set before it starts).
  std::function<void(const DeviceTask& task, bool ok)> on_task_done;

  // ModelCatalog
  ModelLoad Load(int type, SettingsDb& db) override;
  void ApplyDefaults(int type, SettingsDb& db, int profile, bool full) override;
  void CreateDefaultLights(SettingsDb& db, int profile) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<WriteProblem> write_problems_;
  std::vector<StoreProblem> store_problems_;
};

// The worker with its recorder: what the tests drive.
class TestWorker : public RecordingEvents {
 public:
  TestWorker(DeviceManager& dm, SettingsDb& db, Clock& clock)
      : worker_(std::make_unique<DeviceWorker>(dm, db, *this, *this, clock)) {}
  ~TestWorker() override { worker_.reset(); }  // joins before the recorder goes

  DeviceWorker& worker() { return *worker_; }

  // The worker's operations the tests use.
  // The recorder's `lighting` stands for the loaded model's flag.
  bool RunTask(TaskId id) {
    worker_->set_supports_lighting(lighting);
    return worker_->RunTask(id);
  }
  bool RunTask(const DeviceTask& task) {
    worker_->set_supports_lighting(lighting);
    return worker_->RunTask(task);
  }
  bool QueueTask(TaskId id) { return worker_->QueueTask(id); }
  bool QueueTask(int id) { return worker_->QueueTask(static_cast<TaskId>(id)); }
  bool Queue(DeviceTask task) { return worker_->Queue(std::move(task)); }
  DeviceTaskQueue& tasks() { return worker_->tasks(); }
  void RunTurn() { worker_->RunTurn(); }
  void HandleNotification() { worker_->HandleNotification(); }
  bool ReadDeviceConfiguration() { return worker_->ReadDeviceConfiguration(); }
  void CommonFailureStep() { worker_->CommonFailureStep(); }
  void RescanDevices() { worker_->RescanDevices(); }
  void RebuildSupportTable() { worker_->RebuildSupportTable(); }
  void SetSupportRows(std::vector<ConfigSupportRow> rows) { worker_->SetSupportRows(std::move(rows)); }
  void SetUpdateJobs(UpdateJobs jobs) { worker_->SetUpdateJobs(std::move(jobs)); }
  bool Pause(int ms) { return worker_->Pause(ms); }
  void ClearReadOnce() { worker_->ClearReadOnce(); }
  WorkerCounters& counters() { return worker_->counters(); }

  bool has_devices() const { return worker_->has_devices(); }
  bool attached() const { return worker_->attached(); }
  bool mouse_link() const { return worker_->mouse_link(); }
  int current_type() const { return worker_->current_type(); }
  void set_current_type(int type) { worker_->set_current_type(type); }
  int current_profile() const { return worker_->current_profile(); }
  void set_current_profile(int profile) { worker_->set_current_profile(profile); }
  int sensor_code() const { return worker_->sensor_code(); }
  int max_dpi() const { return worker_->max_dpi(); }
  int dpi_step() const { return worker_->dpi_step(); }
  int rate_class() const { return worker_->rate_class(); }
  int battery_level() const { return worker_->battery_level(); }
  int battery_status() const { return worker_->battery_status(); }
  std::u16string firmware_version() const { return worker_->firmware_version(); }
  bool WasRead(int type) const { return worker_->WasRead(type); }
  int UnsentCount(int type) const { return worker_->UnsentCount(type); }
  int device_stage_count() const { return worker_->device_stage_count(); }
  void set_device_stage_count(int n) { worker_->set_device_stage_count(n); }
  int device_stage_index() const { return worker_->device_stage_index(); }
  void set_device_stage_index(int i) { worker_->set_device_stage_index(i); }
  int current_light_mode() const { return worker_->current_light_mode(); }
  void set_current_light_mode(int mode) { worker_->set_current_light_mode(mode); }

 private:
  std::unique_ptr<DeviceWorker> worker_;
};

// Everything the worker needs, on the emulator. `real_time` uses the system
// clock (reads really wait; needed when a thread runs the worker), otherwise a
// fake clock makes every wait instant.
struct WorkerWorld {
  // `threaded`: the worker's thread is used by the test (not started yet).
  explicit WorkerWorld(bool real_time = false, bool add_default_mice = true,
                       bool threaded = false);
  ~WorkerWorld();

  Clock& clock() { return real_time ? SystemClock() : static_cast<Clock&>(fake_clock); }

  // Queues nothing: runs the start-up scan and read (task 1) directly.
  void StartupScan() { main->RunTask(TaskId::kStartupScan); }
  // The support table and a rescan, without the read.
  void Scan() {
    main->RebuildSupportTable();
    main->RescanDevices();
  }
  // Sets a configuration value of the current profile.
  void Set(const char16_t* key, int value);
  int Get(const char16_t* key);
  DeviceWorker& worker() { return main->worker(); }

  struct Texts : TextSource {
    std::u16string Text(int id) override;
  };
  Texts texts;
  bool real_time;
  FakeClock fake_clock;
  std::unique_ptr<Emulator> emu;
  MemorySettings settings;
  std::unique_ptr<DeviceManager> dm;
  TempFolder dir;
  SettingsDb db;
  std::unique_ptr<TestWorker> main;
  int wireless = -1;  // model 1 behind its receiver
  int swift = -1;     // model 2 on its cable
};

}  // namespace rodent::test
