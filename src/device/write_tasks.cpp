// DeviceWorker: the write tasks. Each sends the values of the profile it was
// queued for (the stored ones, with the values the task carries on top),
// clamped to their ranges; a report that is not answered runs the failure
// step (the stored values stay, so the next write of the same kind or a full
// write sends them again).
#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "device/macro_upload.h"
#include "protocol/report_rate.h"
#include "protocol/write_reports.h"
#include "store/schema.h"
#include "store/settings_db.h"

namespace rodent {

namespace {
constexpr int kLightingPauseMs = 100;
constexpr int kLightingRetryPauseMs = 50;
constexpr int kStages = 6;

// Clamps to one byte: 300 becomes 255 and -4 becomes 0.
int Byte(int v) { return std::clamp(v, 0, 0xFF); }
// Any nonzero value is sent as 1.
int Flag(int v) { return v != 0 ? 1 : 0; }
}  // namespace

bool DeviceWorker::WriteReportRate(const StoredValues& v) {
  int code = v.Int(u"report_rate");
  // A code the mouse does not know (a damaged or edited file) is sent as 1000 Hz.
  if (HzFromRateCode(code) == 0) {
    LogWarn("stored report rate code " + std::to_string(code) + " is not a rate; 1000 Hz is sent");
    code = 0x01;
  }
  CommandReport r = BuildReportRateReport(code);
  return Transact(r);
}

bool DeviceWorker::WriteDpiStages(const StoredValues& v) {
  std::array<int, kStages> dpi{};
  for (int k = 0; k < kStages; ++k) dpi[k] = v.Int(DpiStageKey(k, u"_value"));  // limited by the builder
  // The stage count is kept in 1..6 and the index below it. A stored count of 9 with index 7
  // becomes 6 and 5; a count of 0 becomes 1 with index 0.
  const int count = std::clamp(v.Int(u"dpi_count"), 1, kStages);
  const int index = std::clamp(v.Int(u"dpi_index"), 0, count - 1);
  CommandReport r = BuildDpiStagesReport(sensor_code(), index, count, dpi);
  return Transact(r);
}

bool DeviceWorker::WriteDpiColours(const StoredValues& v) {
  std::array<int, kStages> rgb{};
  // Each colour is kept to 24 bits, so a value above 0xFFFFFF is sent as 0xFFFFFF and a negative
  // one as 0.
  for (int k = 0; k < kStages; ++k) rgb[k] = std::clamp(v.Int(DpiStageKey(k, u"_rgb")), 0, 0xFFFFFF);
  CommandReport r = BuildDpiColoursReport(rgb);
  return Transact(r);
}

bool DeviceWorker::WriteSensorParameters(const StoredValues& v) {
  CommandReport r = BuildSensorReport(Byte(v.Int(u"liftoff_height")), v.Int(u"sensor_flag") & 28);
  return Transact(r);
}

bool DeviceWorker::WritePowerParameters(const StoredValues& v) {
  CommandReport r = BuildPowerReport(Byte(v.Int(u"sleep_light")), Flag(v.Int(u"move_wakeup")),
                                     Flag(v.Int(u"move_closelight")), Byte(v.Int(u"button_respondtime")));
  return Transact(r);
}

bool DeviceWorker::WriteLightMode(const DeviceTask& task) {
  // A negative light_mode in the task means the mode the worker currently holds.
  const int mode = task.light_mode >= 0 ? task.light_mode : current_light_mode();
  // The mode is stored as active before the row is looked up, so it changes even when nothing is
  // sent.
  if (!db_.SetActiveLightMode(task.profile, mode)) LogWarn("could not store the active lighting mode");
  LightSetting row;
  if (!db_.GetLight(task.profile, mode, row)) return true;  // no row: nothing to send
  CommandReport r = BuildLightModeReport(mode, row);
  return Transact(r);
}

bool DeviceWorker::SendKeyProbe(const DeviceTask& task) {
  // Without a key number nothing is sent and the task counts as done.
  if (task.key_number < 0) return true;
  CommandReport r = BuildKeyProbeReport(task.key_number);
  return Transact(r);
}

// --- Keys and macros ------------------------------------------------------------

std::optional<MacroRecord> DeviceWorker::UploadableMacro(int macro_id) {
  // BuildKeyTable calls this as its macro lookup; a macro missing from the file also gives
  // nullopt.
  MacroRecord macro;
  if (!db_.GetMacro(macro_id, macro)) return std::nullopt;
  std::vector<MacroEvent> events;
  db_.ListMacroEvents(macro_id, events);
  // A macro the upload format cannot carry never reaches the mouse, so its
  // key keeps the function it had.
  if (CountMacroEvents(events) > kMaxMacroEvents) return std::nullopt;
  return macro;
}

bool DeviceWorker::UploadMacro(int key_slot, int macro_id) {
  MacroRecord macro;
  if (!db_.GetMacro(macro_id, macro)) {
    LogWarn("macro " + std::to_string(macro_id) + " is not in the settings file; not uploaded");
    return false;
  }
  std::vector<MacroEvent> events;
  db_.ListMacroEvents(macro_id, events);
  const int count = CountMacroEvents(events);
  // A macro that is too long is reported to the UI as a write problem for its slot, and no packet
  // is sent.
  if (count > kMaxMacroEvents) {
    WriteProblem problem;
    problem.kind = WriteProblemKind::kMacroTooLong;
    problem.task = TaskId::kWriteKeyFunctions;
    problem.key_slot = key_slot;
    problem.macro_id = macro_id;
    problem.event_count = count;
    events_.OnWriteProblem(problem);
    return false;
  }
  bool all = true;
  for (CommandReport& packet : BuildMacroPackets(BuildMacroData(key_slot, events))) {
    // A stop abandons the remaining packets, and the macro counts as not sent.
    if (Stopping()) return false;
    // A failed packet is skipped; the following ones are still sent.
    if (!Transact(packet, false)) all = false;
  }
  if (!all) PartFailed("macro of key " + std::to_string(key_slot));
  return all;
}

bool DeviceWorker::WriteKeyFunctions(const DeviceTask& task) {
  // A slot of 0 or more means that one key changed: its macro is uploaded before the table that
  // points to it.
  if (task.key_slot >= 0) {
    int macro_id = task.macro_id;
    if (macro_id <= 0) {
      // Only the slot was given: the macro its stored row names.
      std::vector<KeyAssignment> rows;
      db_.ListKeyAssignments(task.profile, rows);
      // There is no break, so when several rows match the slot, the last one's macro is used.
      for (const KeyAssignment& row : rows) {
        if (row.fn_layer == 0 && row.macro_type == static_cast<int>(KeyFunction::kMacro) && row.key_code == task.key_slot) macro_id = row.macro_value;
      }
    }
    // The upload's result is not checked; the key table below is sent in any case.
    if (macro_id > 0) UploadMacro(task.key_slot, macro_id);
  }
  if (Stopping()) return false;
  std::vector<KeyAssignment> rows;
  db_.ListKeyAssignments(task.profile, rows);
  const KeyTable table = BuildKeyTable(rows, [this](int macro_id) { return UploadableMacro(macro_id); });
  CommandReport r = BuildKeyFunctionsReport(table);
  return Transact(r);
}

// --- Composite tasks ----------------------------------------------------------------

bool DeviceWorker::WriteAllSettings(const DeviceTask& task) {
  const bool lighting = supports_lighting();
  PagesEvent pages;
  pages.profile = task.profile;
  pages.lighting = lighting;
  // The UI is told to show the profile's pages before anything is sent.
  events_.OnSettingsRead(pages);
  // Every part is sent, each ending only itself; the parts that failed are
  // reported together at the end.
  auto part = [this](const char* name, bool ok) {
    // A part that fails while a stop is pending is not recorded as failed.
    if (!ok && !Stopping()) PartFailed(name);
  };
  DeviceTask keys = task;
  keys.id = TaskId::kWriteKeyFunctions;
  // key_slot -1 makes WriteKeyFunctions send only the table, with no macro upload.
  keys.key_slot = -1;
  part("key functions", WriteKeyFunctions(keys));
  if (lighting && !Stopping()) {
    DeviceTask light = task;
    // A profile whose lighting was reset gets its default rows back when it is sent.
    if (db_.CountLights(task.profile) == 0) models_.CreateDefaultLights(db_, task.profile);
    // When the task names no mode, the profile's stored active mode is sent.
    light.light_mode = task.light_mode >= 0 ? task.light_mode : db_.GetActiveLightMode(task.profile);
    part("lighting", WriteLightMode(light));
  }
  if (Stopping()) return false;
  // The profile's values are read once for the remaining parts.
  const std::optional<StoredValues> v = ValuesFor(task);
  // Without stored values none of the five parts is sent, and the task ends false.
  if (v) {
    if (!Stopping()) part("DPI stages", WriteDpiStages(*v));
    if (!Stopping()) part("DPI colours", WriteDpiColours(*v));
    if (!Stopping()) part("report rate", WriteReportRate(*v));
    if (!Stopping()) part("sensor parameters", WriteSensorParameters(*v));
    if (!Stopping()) part("power parameters", WritePowerParameters(*v));
  }
  std::vector<std::string> failed;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // The list is copied under the lock, so logging and the problem event run without holding it.
    failed = failed_parts_;
  }
  if (!failed.empty()) {
    std::string list;
    // The names are joined with commas: {"lighting", "report rate"} gives "lighting, report rate".
    for (const std::string& f : failed) list += (list.empty() ? "" : ", ") + f;
    LogWarn("the mouse did not take: " + list);
    WriteProblem problem;
    problem.kind = WriteProblemKind::kDeviceFailed;
    problem.task = task.id;
    problem.failed_parts = failed;
    events_.OnWriteProblem(problem);
  }
  // True only when no part failed, the values were found and no stop came.
  return failed.empty() && v.has_value() && !Stopping();
}

bool DeviceWorker::ResetLighting() {
  CommandReport select = BuildCurrentLightingReport(0x01, 0x01);
  // If the select is refused, the reset ends before the pause and the read.
  if (!Transact(select)) return false;
  // A false Pause ends the task without the read.
  if (!Pause(kLightingPauseMs)) return false;
  CommandReport read = CommandReport::ForRead(command::kReadCurrentLighting);
  // The answer is stored for the current profile only when the read is answered; the UI refresh
  // below and the true result follow either way.
  if (Transact(read, false)) StoreLightingAnswer(read, current_profile(), true);
  PagesEvent pages;
  pages.profile = current_profile();
  pages.pages = false;
  pages.lighting = true;
  events_.OnSettingsRead(pages);
  return true;
}

bool DeviceWorker::RestoreDpiDefaults(const DeviceTask& task) {
  models_.ApplyDefaults(current_type(), db_, task.profile, false);
  // After new defaults the selected stage may lie past the count: index 5 with count 4 is reset to
  // 0.
  if (ConfigInt(task.profile, u"dpi_index") >= ConfigInt(task.profile, u"dpi_count")) {
    SetConfigInt(task.profile, u"dpi_index", 0);
  }
  PagesEvent pages;
  pages.profile = task.profile;
  events_.OnSettingsRead(pages);
  const std::optional<StoredValues> v = ValuesFor(task);
  if (!v) return false;
  // The colours are sent only after the mouse took the stages.
  if (!WriteDpiStages(*v)) return false;
  if (Stopping()) return false;
  return WriteDpiColours(*v);
}

bool DeviceWorker::FactoryReset() {
  CommandReport reset = BuildFactoryResetReport();
  Transact(reset, false);  // the answer is not checked

  const int type = current_type();
  // Every profile from 1 to kProfileCount gets its defaults again, and profile 1 becomes current.
  for (int profile = 1; profile <= kProfileCount; ++profile) models_.ApplyDefaults(type, db_, profile, true);
  current_profile_.store(1);

  const bool lighting = supports_lighting();
  // Key rows are dropped for each key profile. Lighting rows are dropped and recreated from the
  // model only when the mouse has lighting.
  for (int profile = 1; profile <= kKeyProfileCount; ++profile) db_.DeleteProfileKeys(profile);
  if (lighting) {
    for (int profile = 1; profile <= kKeyProfileCount; ++profile) {
      db_.DeleteLights(profile);
      models_.CreateDefaultLights(db_, profile);
    }
  }
  PagesEvent pages;
  pages.profile = 1;
  pages.selector = true;
  pages.lighting = false;
  events_.OnSettingsRead(pages);

  if (lighting) {
    // Each false Pause ends the task early and skips the final lighting refresh.
    if (!Pause(kLightingPauseMs)) return false;
    CommandReport select = BuildCurrentLightingReport(0x04, 0x42);
    Transact(select, false);
    if (!Pause(kLightingPauseMs)) return false;
    CommandReport read = CommandReport::ForRead(command::kReadCurrentLighting);
    if (Transact(read, false)) {
      // Byte 4 of the answer is taken as the mode the mouse now uses and is stored for the current
      // profile.
      const int mode = read.ByteAt(4);
      set_current_light_mode(mode);
      db_.SetActiveLightMode(current_profile(), mode);
      constexpr int kResetMode = static_cast<int>(LightMode::kMode4);
      // When the mouse reports another mode, kMode4 is selected again and stored, whatever the
      // second answer is.
      if (mode != kResetMode) {
        if (!Pause(kLightingRetryPauseMs)) return false;
        CommandReport again = BuildCurrentLightingReport(kResetMode, 0x42);
        Transact(again, false);
        set_current_light_mode(kResetMode);
        db_.SetActiveLightMode(current_profile(), kResetMode);
      }
    }
  }
  // The lighting page is refreshed last, once the mode is settled.
  PagesEvent light;
  light.profile = current_profile();
  light.pages = false;
  light.lighting = true;
  events_.OnSettingsRead(light);
  return true;
}

}  // namespace rodent
