#pragma once
// DeviceEvents: what the device worker tells the program around it. The window
// implements it (and applies every event on the UI thread), rodentctl
// implements it (one line on standard error for a problem), the tests record
// it. Every call comes from the worker thread, in the order things happened;
// an implementation must not call back into the worker's I/O.
#include "common/texts.h"
#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_task.h"
#include "files/device_description.h"

namespace rodent {

// Language texts of the device title.
inline constexpr TextId kTextNoDevice = text::kNoDevice;
inline constexpr TextId kTextCable = text::kCable;
inline constexpr TextId kTextReceiver = text::kReceiver;
inline constexpr TextId kTextFirmwareLabel = text::kFirmware;
inline constexpr TextId kTextFirmwareSecond = text::kNoNewVersion;

// One identified mouse as the device list shows it.
struct DeviceListRow {
  int type = 0;
  int mode = 0;        // 0 cable, 1 receiver
  int link_state = 0;  // 1 online
  int release = 0;
};

// After a scan: the identified mice, the model the worker selected (0: none)
// and how it is attached (-1 not, 0 cable, 1 receiver).
struct ScanEvent {
  std::vector<DeviceListRow> rows;
  int selected_type = 0;
  int attachment = -1;
  bool any_entry = false;  // some supported interface was found (identified or not)
};

// The link of a mouse changed.
enum class ConnectionChange {
  kLinked,   // the receiver reports its mouse linked, or the mouse answers again
  kDropped,  // the receiver reports its mouse gone, or the mouse did not answer
  kAnswering,  // the mouse shown as not reachable answers again (no tab change)
};
struct ConnectionEvent {
  ConnectionChange change = ConnectionChange::kLinked;
  int type = 0;          // the model the report belongs to
  int mode = 1;          // the connection the list row shows
  TextId title_text = TextId::kNone;  // the device title to show; kNone keeps it
  int online_count = 0;  // kDropped: identified mice still online
  // False for a mouse other than the selected one (behind another receiver):
  // only its card changes; the title and the pages stay with the selected one.
  bool selected = true;
};

// Changes the selected mouse did not take: they are kept in the settings and
// sent when it answers again. `count` is how many writes wait (0: none left).
struct UnsentEvent {
  int type = 0;
  int count = 0;
  bool kept_now = false;  // a change was kept just now (not only resent)
};

// A model became the selected one: its settings file is open, its
// description is loaded, `profile` is the pages' current profile.
struct ModelEvent {
  int type = 0;
  int profile = 0;
  DeviceDescription description;
  std::filesystem::path settings_file;
};

// The pages to fill again from the settings of `profile`.
struct PagesEvent {
  int profile = 0;
  bool selector = false;       // the profile selector
  bool pages = true;           // keys, macros, DPI and (with lighting) the light page
  bool lighting = false;
  bool settings_page = false;  // the settings page (versions)
};

// The identity of the selected mouse was read.
struct SensorEvent {
  int sensor_code = 0;
  int slider_min = 0;  // 0: the minimum of the last sensor stays
  int slider_max = 0;
  std::u16string max_text;
  std::u16string step_text;
  int rate_class = 4;
};

struct BatteryEvent {
  int type = 0;
  int level = 0;
  int status = 0;
};

// The DPI stage count or the active stage changed on the mouse.
struct StageEvent {
  int profile = 0;
  bool count_changed = false;
  int count = 0;
  bool index_changed = false;
  int index = 0;
  int dpi = 0;         // the active stage's DPI
  int slider_pos = 0;  // its slider position
};

struct VersionsEvent {
  std::u16string firmware;  // "105" for bytes 0x01 0x05
  std::u16string shown;     // "<label>: 1.05"
  std::u16string second;
};

// A write the worker could not do (fully).
enum class WriteProblemKind {
  kMacroTooLong,  // the macro has more events than the upload format carries
  kDeviceFailed,  // the mouse did not answer some parts
  kStoreFailed,   // the settings could not be read from the settings file
  kWrongModel,    // the task was queued for another model than the selected one
};
struct WriteProblem {
  WriteProblemKind kind = WriteProblemKind::kDeviceFailed;
  TaskId task = TaskId::kNone;
  std::vector<std::string> failed_parts;  // kDeviceFailed: e.g. "DPI stages"
  std::string file;                       // kStoreFailed: the settings file
  int key_slot = -1;                      // kMacroTooLong
  int macro_id = 0;
  int event_count = 0;
};

// The settings file of the selected model is unusable or was replaced.
enum class StoreProblemKind {
  kRecovered,    // it was broken: moved aside to `kept_file`, a new one made
  kUnavailable,  // it could not be opened (locked, not readable)
};
struct StoreProblem {
  StoreProblemKind kind = StoreProblemKind::kUnavailable;
  std::string file;
  std::string kept_file;
};

class DeviceEvents {
 public:
  virtual ~DeviceEvents() = default;
  virtual void OnScan(const ScanEvent& event) = 0;
  virtual void OnConnection(const ConnectionEvent& event) = 0;
  virtual void OnModelLoaded(const ModelEvent& event) = 0;
  virtual void OnSettingsRead(const PagesEvent& event) = 0;
  virtual void OnSensor(const SensorEvent& event) = 0;
  virtual void OnBattery(const BatteryEvent& event) = 0;
  virtual void OnStage(const StageEvent& event) = 0;
  virtual void OnVersions(const VersionsEvent& event) = 0;
  virtual void OnWriteProblem(const WriteProblem& event) = 0;
  virtual void OnStoreProblem(const StoreProblem& event) = 0;
  // The changes of a model that wait for its mouse.
  virtual void OnUnsent(const UnsentEvent& /*event*/) {}
  // Task 27 ended: confirm the dialog that waits for it.
  virtual void OnUpgradeFinished() {}
  // Every task, once it has ended (`ok`: nothing failed).
  virtual void OnTaskDone(const DeviceTask& /*task*/, bool /*ok*/) {}
};

// An implementation that ignores everything (benchmarks).
class NoDeviceEvents : public DeviceEvents {
 public:
  void OnScan(const ScanEvent&) override {}
  void OnConnection(const ConnectionEvent&) override {}
  void OnModelLoaded(const ModelEvent&) override {}
  void OnSettingsRead(const PagesEvent&) override {}
  void OnSensor(const SensorEvent&) override {}
  void OnBattery(const BatteryEvent&) override {}
  void OnStage(const StageEvent&) override {}
  void OnVersions(const VersionsEvent&) override {}
  void OnWriteProblem(const WriteProblem&) override {}
  void OnStoreProblem(const StoreProblem&) override {}
};

// Where the worker finds the models: opening a model's settings file with its
// description, and its factory defaults.
struct ModelLoad {
  DeviceDescription description;
  OpenResult database;
  int current_profile = 0;  // 0: keep the current one
};
class ModelCatalog {
 public:
  virtual ~ModelCatalog() = default;
  // Switches `db` to the settings file of model `type` (one operation) and
  // loads its description.
  virtual ModelLoad Load(int type, SettingsDb& db) = 0;
  // Writes the description's defaults into `profile` (DPI part only or all).
  virtual void ApplyDefaults(int type, SettingsDb& db, int profile, bool full) = 0;
  // Creates the default light rows of `profile`.
  virtual void CreateDefaultLights(SettingsDb& /*db*/, int /*profile*/) {}
};

// The catalog of the configuration file and the description files.
class FileModelCatalog : public ModelCatalog {
 public:
  FileModelCatalog(std::vector<DeviceModelEntry> models, std::filesystem::path program_folder,
                   std::filesystem::path data_folder);
  // The models of a configuration file read later (before the worker starts).
  void SetModels(std::vector<DeviceModelEntry> models) { models_ = std::move(models); }
  ModelLoad Load(int type, SettingsDb& db) override;
  void ApplyDefaults(int type, SettingsDb& db, int profile, bool full) override;
  // The light rows of the lighting modes the last loaded description enables.
  void CreateDefaultLights(SettingsDb& db, int profile) override;

 private:
  std::vector<DeviceModelEntry> models_;
  std::mutex light_modes_mutex_;
  std::array<bool, 6> light_modes_{};  // of the last loaded description
  std::filesystem::path program_folder_;
  std::filesystem::path data_folder_;
};

}  // namespace rodent
