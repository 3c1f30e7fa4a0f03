#pragma once
// The device worker over emulated mice: a settings database in a scratch
// folder, a device manager on the emulator, and a DeviceMainDef whose window
// hooks and displays record what they were asked to do.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_main_def.h"
#include "device/device_manager.h"
#include "device/thread_basic.h"
#include "emulator/emulator.h"
#include "platform/app_settings.h"
#include "common/texts.h"
#include "store/settings_db.h"

namespace rodent::testing {

// The support rows of the shipped models (config.xml order).
std::vector<ConfigSupportRow> ShippedSupportRows();

// A scratch folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// DeviceMainDef with every hook recorded as a line of text.
class RecordingMainDef : public DeviceMainDef {
 public:
  using DeviceMainDef::DeviceMainDef;

  std::vector<std::string> Log() const;
  void ClearLog();
  bool Logged(const std::string& line) const;
  int CountOf(const std::string& line) const;

  bool lighting = true;
  std::function<void(bool full)> on_defaults;  // what ApplyDeviceDefaults writes

  // Expose the protected operations the tests drive.
  using DeviceMainDef::Pause;

 protected:
  void LoadDeviceDescription(int type) override { Add("LoadDeviceDescription " + std::to_string(type)); }
  void ApplyDeviceDefaults(bool full) override;
  bool DeviceSupportsLighting() override { return lighting; }
  void RefreshProfileSelector() override { Add("RefreshProfileSelector"); }
  void RefreshKeyPage() override { Add("RefreshKeyPage"); }
  void RefreshMacroList() override { Add("RefreshMacroList"); }
  void RefreshDpiPage() override { Add("RefreshDpiPage"); }
  void RefreshLightPage() override { Add("RefreshLightPage"); }
  void RefreshSettingsPage() override { Add("RefreshSettingsPage"); }
  void RefreshDpiStages() override { Add("RefreshDpiStages"); }
  void CreateDefaultLights(int profile) override { Add("CreateDefaultLights " + std::to_string(profile)); }
  void CloseSubWindows() override { Add("CloseSubWindows"); }
  void StopMacroRecording() override { Add("StopMacroRecording"); }
  void ShowDevicePages() override { Add("ShowDevicePages"); }
  void HideDevicePages() override { Add("HideDevicePages"); }
  void SetDeviceListVisible(bool visible) override { Add(std::string("DeviceList ") + (visible ? "shown" : "hidden")); }
  void ShowNoDeviceHint() override { Add("ShowNoDeviceHint"); }
  void ShowDpiNotice(int dpi) override { Add("DpiNotice " + std::to_string(dpi)); }
  void ShowFirmwareVersion(const std::u16string& text, const std::u16string& second) override;
  void MacroUploadRefused(int key_slot, int macro_id, int event_count) override;
  void RunFirmwareUpdateCheck() override { Add("FirmwareUpdateCheck"); }
  void RunFirmwareUpgrade() override { Add("FirmwareUpgrade"); }

  void SetBatteryDisplays(int type, int level, int status) override;
  void SetDeviceTitle(int text_id) override { Add("Title " + std::to_string(text_id)); }
  void SetListDeviceState(int type, int mode, int state) override;
  void SetDpiSliderRange(int min_pos, int max_pos, const std::u16string& max_text,
                         const std::u16string& step_text) override;
  void SetDpiSliderPosition(int pos) override { Add("SliderPos " + std::to_string(pos)); }
  void SelectDpiStage(int index) override { Add("SelectStage " + std::to_string(index)); }
  void SelectStageCount(int count) override { Add("SelectCount " + std::to_string(count)); }
  void SelectTab(int index) override { Add("Tab " + std::to_string(index)); }
  void ConfirmDialog(MDialog* dialog) override;

 public:
  void Add(const std::string& line);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

// The window's worker: RecordingMainDef driven by its own thread.
class ThreadedMainDef final : public CThreadBasic, public RecordingMainDef {
 public:
  using RecordingMainDef::RecordingMainDef;
  ~ThreadedMainDef() override {
    Stop(1000);
    Join();
  }

 protected:
  void Run() override { RunTurn(); }
  void OnStopRequested() override { RequestStop(); }
};

// Everything the worker needs, on the emulator. `real_time` uses the system
// clock (reads really wait; needed when a thread runs the worker), otherwise a
// fake clock makes every wait instant.
struct WorkerWorld {
  // `threaded`: the main object is a ThreadedMainDef (not started yet).
  explicit WorkerWorld(bool real_time = false, bool add_default_mice = true,
                       bool threaded = false);
  ~WorkerWorld();

  Clock& clock() { return real_time ? SystemClock() : static_cast<Clock&>(fake_clock); }

  // Queues nothing: runs the start-up scan and read (task 1) directly.
  void StartupScan() { main->RunTask(task::kStartupScan); }
  // The support table and a rescan, without the read.
  void Scan() {
    main->RebuildSupportTable();
    main->RescanDevices();
  }
  // Sets a configuration value of the current profile.
  void Set(const char16_t* key, int value);
  int Get(const char16_t* key);
  ThreadedMainDef& worker() { return *static_cast<ThreadedMainDef*>(main.get()); }

  struct Texts : TextSource {
    std::u16string Text(int id) override;
  };
  Texts texts;
  bool real_time;
  FakeClock fake_clock;
  std::unique_ptr<Emulator> emu;
  MemorySettings settings;
  std::unique_ptr<DeviceManager> dm;
  ScratchDir dir;
  SettingsDb db;
  std::unique_ptr<RecordingMainDef> main;
  int wireless = -1;  // model 1 behind its receiver
  int swift = -1;     // model 2 on its cable
};

}  // namespace rodent::testing
