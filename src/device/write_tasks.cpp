// DeviceMainDef: the write tasks. Each reads the stored values of the current
// profile anew, builds its reports and sends them; a report that is not
// answered runs the failure step and ends the task (the stored values stay, so
// the next write of the same kind or a full write sends them again).
#include "common/text.h"
#include "device/device_main_def.h"
#include "device/device_manager.h"
#include "device/macro_upload.h"
#include "device/write_reports.h"
#include "store/schema.h"
#include "store/settings_db.h"

namespace rodent {

namespace {
constexpr int kLightingPauseMs = 100;
constexpr int kLightingRetryPauseMs = 50;
}  // namespace

bool DeviceMainDef::WriteReportRate() { return WriteReportRate(LoadStoredValues()); }
bool DeviceMainDef::WriteDpiStages() { return WriteDpiStages(LoadStoredValues()); }
bool DeviceMainDef::WriteDpiColours() { return WriteDpiColours(LoadStoredValues()); }
bool DeviceMainDef::WriteSensorParameters() { return WriteSensorParameters(LoadStoredValues()); }
bool DeviceMainDef::WritePowerParameters() { return WritePowerParameters(LoadStoredValues()); }

bool DeviceMainDef::WriteReportRate(const StoredValues& v) {
  CommandReport r = BuildReportRateReport(v.Int(u"report_rate"));
  return Send(r);
}

bool DeviceMainDef::WriteDpiStages(const StoredValues& v) {
  std::array<int, 6> dpi{};
  for (int k = 0; k < 6; ++k) dpi[k] = v.Int(DpiStageKey(k, u"_value"));
  CommandReport r = BuildDpiStagesReport(sensor_code(), v.Int(u"dpi_index"), v.Int(u"dpi_count"), dpi);
  return Send(r);
}

bool DeviceMainDef::WriteDpiColours(const StoredValues& v) {
  std::array<int, 6> rgb{};
  for (int k = 0; k < 6; ++k) rgb[k] = v.Int(DpiStageKey(k, u"_rgb"));
  CommandReport r = BuildDpiColoursReport(rgb);
  return Send(r);
}

bool DeviceMainDef::WriteSensorParameters(const StoredValues& v) {
  CommandReport r = BuildSensorReport(v.Int(u"liftoff_height"), v.Int(u"sensor_flag"));
  return Send(r);
}

bool DeviceMainDef::WritePowerParameters(const StoredValues& v) {
  CommandReport r = BuildPowerReport(v.Int(u"sleep_light"), v.Int(u"move_wakeup"), v.Int(u"move_closelight"),
                                     v.Int(u"button_respondtime"));
  return Send(r);
}

bool DeviceMainDef::WriteLightMode() {
  const int profile = current_profile();
  const int mode = current_light_mode();
  db_.SetActiveLightMode(profile, mode);
  LightSetting row;
  if (!db_.GetLight(profile, mode, row)) return true;  // no row: nothing to send
  CommandReport r = BuildLightModeReport(mode, row);
  return Send(r);
}

bool DeviceMainDef::SendKeyProbe() {
  const int key = SelectedKeyNumber();
  if (key < 0) return true;
  CommandReport r = BuildKeyProbeReport(key);
  return Send(r);
}

// --- Keys and macros ------------------------------------------------------------

std::optional<MacroRecord> DeviceMainDef::UploadableMacro(int macro_id) {
  MacroRecord macro;
  if (!db_.GetMacro(macro_id, macro)) return std::nullopt;
  std::vector<MacroEvent> events;
  db_.ListMacroEvents(macro_id, events);
  // A macro the upload format cannot carry never reaches the mouse, so its
  // key keeps the function it had.
  if (CountMacroEvents(events) > kMaxMacroEvents) return std::nullopt;
  return macro;
}

bool DeviceMainDef::UploadMacro(int key_slot, int macro_id) {
  MacroRecord macro;
  if (!db_.GetMacro(macro_id, macro)) return false;
  std::vector<MacroEvent> events;
  db_.ListMacroEvents(macro_id, events);
  const int count = CountMacroEvents(events);
  if (count > kMaxMacroEvents) {
    MacroUploadRefused(key_slot, macro_id, count);
    return false;
  }
  bool all = true;
  for (CommandReport& packet : BuildMacroPackets(BuildMacroData(key_slot, events))) {
    if (Stopping()) return false;
    // A failed packet is skipped; the following ones are still sent.
    if (!devices_.SendCommand(packet, TransferLength::kShort)) all = false;
  }
  return all;
}

void DeviceMainDef::RunPendingMacroUpload() {
  if (!macro_pending_.exchange(false)) return;
  const int slot = pending_slot_.exchange(-1);
  if (slot < 0) return;
  std::vector<KeyAssignment> rows;
  db_.ListKeyAssignments(current_profile(), rows);
  for (const KeyAssignment& row : rows) {
    if (row.fn_layer != 0 || row.macro_type != 4 || row.key_code != slot) continue;
    MacroRecord macro;
    if (db_.GetMacro(row.macro_value, macro)) UploadMacro(row.key_code, macro.macro_id);
  }
}

bool DeviceMainDef::WriteKeyFunctions() {
  RunPendingMacroUpload();
  if (Stopping()) return false;
  std::vector<KeyAssignment> rows;
  db_.ListKeyAssignments(current_profile(), rows);
  const KeyTable table =
      BuildKeyTable(rows, [this](int macro_id) { return UploadableMacro(macro_id); });
  CommandReport r = BuildKeyFunctionsReport(table);
  return Send(r);
}

// --- Composite tasks ----------------------------------------------------------------

bool DeviceMainDef::WriteAllSettings() {
  const bool lighting = DeviceSupportsLighting();
  RefreshKeyPage();
  RefreshDpiPage();
  if (lighting) RefreshLightPage();
  // The parts in order; the first that fails ends the task (a mouse that went
  // away would otherwise hold the worker for every remaining part).
  if (!WriteKeyFunctions()) return false;
  if (lighting && (Stopping() || !WriteLightMode())) return false;
  // The profile's values are read once for the remaining parts.
  const StoredValues v = LoadStoredValues();
  if (Stopping() || !WriteDpiStages(v)) return false;
  if (Stopping() || !WriteDpiColours(v)) return false;
  if (Stopping() || !WriteReportRate(v)) return false;
  if (Stopping() || !WriteSensorParameters(v)) return false;
  if (Stopping() || !WritePowerParameters(v)) return false;
  return true;
}

bool DeviceMainDef::ResetLighting() {
  CommandReport select = BuildCurrentLightingReport(0x01, 0x01);
  if (!Send(select)) return false;
  if (!Pause(kLightingPauseMs)) return false;
  CommandReport read = CommandReport::ForRead(command::kReadCurrentLighting);
  if (devices_.SendCommand(read, TransferLength::kShort)) StoreLightingAnswer(read, true);
  RefreshLightPage();
  return true;
}

bool DeviceMainDef::RestoreDpiDefaults() {
  ApplyDeviceDefaults(false);
  if (ConfigInt(u"dpi_index") >= ConfigInt(u"dpi_count")) SetConfigInt(u"dpi_index", 0);
  RefreshDpiPage();
  const StoredValues v = LoadStoredValues();
  if (!WriteDpiStages(v)) return false;
  if (Stopping()) return false;
  return WriteDpiColours(v);
}

bool DeviceMainDef::FactoryReset() {
  CommandReport reset = BuildFactoryResetReport();
  devices_.SendCommand(reset, TransferLength::kShort);  // the answer is not checked

  RefreshProfileSelector();
  for (int profile = 1; profile <= 4; ++profile) {
    set_current_profile(profile);
    ApplyDeviceDefaults(true);
  }
  set_current_profile(1);

  const bool lighting = DeviceSupportsLighting();
  for (int profile = 1; profile <= 5; ++profile) db_.DeleteProfileKeys(profile);
  if (lighting) {
    for (int profile = 1; profile <= 5; ++profile) {
      db_.DeleteLights(profile);
      CreateDefaultLights(profile);
    }
  }
  RefreshKeyPage();
  RefreshMacroList();
  RefreshDpiPage();

  if (lighting) {
    if (!Pause(kLightingPauseMs)) return false;
    CommandReport select = BuildCurrentLightingReport(0x04, 0x42);
    devices_.SendCommand(select, TransferLength::kShort);
    if (!Pause(kLightingPauseMs)) return false;
    CommandReport read = CommandReport::ForRead(command::kReadCurrentLighting);
    if (devices_.SendCommand(read, TransferLength::kShort)) {
      set_current_light_mode(read.ByteAt(4));
      db_.SetActiveLightMode(current_profile(), read.ByteAt(4));
      if (read.ByteAt(4) != 0x04) {
        if (!Pause(kLightingRetryPauseMs)) return false;
        CommandReport again = BuildCurrentLightingReport(0x04, 0x42);
        devices_.SendCommand(again, TransferLength::kShort);
        set_current_light_mode(4);
        db_.SetActiveLightMode(current_profile(), 4);
      }
    }
  }
  RefreshLightPage();
  return true;
}

}  // namespace rodent
