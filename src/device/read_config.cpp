// DeviceMainDef: scanning and reading the mouse -- the read tasks, the support
// table, the rescan, the read sequence and the failure step.
#include <cstdio>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_main_def.h"
#include "device/device_manager.h"
#include "device/report_rate.h"
#include "device/sensor_table.h"
#include "store/schema.h"
#include "store/settings_db.h"

namespace rodent {

namespace {
constexpr int kIdentityPauseMs = 1000;
constexpr int kRemovalPauseMs = 500;

int U16At(const CommandReport& r, size_t offset) {
  return r.ByteAt(offset) | (r.ByteAt(offset + 1) << 8);
}
}  // namespace

// --- Read tasks -----------------------------------------------------------------

void DeviceMainDef::ReadAfterScan(int pause_ms) {
  Pause(pause_ms);
  mouse_link_.store(false);
  RescanDevices();
  if (devices_.AttachmentOfSelected() == -1 || Stopping()) return;
  RefreshPages(true);
  if (!ReadDeviceConfiguration()) return;
  RefreshPages(false);
  RefreshSettingsPage();
  RunFirmwareUpdateCheck();
}

void DeviceMainDef::ReadAfterRemoval() {
  if (!Pause(kRemovalPauseMs)) return;
  mouse_link_.store(false);
  RescanDevices();
  if (devices_.AttachmentOfSelected() == -1) return;
  if (!ReadDeviceConfiguration()) return;
  RefreshPages(false);
  RefreshSettingsPage();
}

void DeviceMainDef::ReadWithoutScan() {
  RefreshPages(true);
  if (!ReadDeviceConfiguration()) return;
  RefreshPages(false);
  RefreshSettingsPage();
}

void DeviceMainDef::ReadAfterLink() {
  RefreshPages(false);
  if (!RereadAfterLink()) return;
  RefreshPages(false);
  RefreshSettingsPage();
}

// --- Scans ------------------------------------------------------------------------

void DeviceMainDef::RebuildSupportTable() {
  const int stored = devices_.StoredDeviceType();
  devices_.ClearSupportTable();
  for (const ConfigSupportRow& r : support_rows_) {
    devices_.AddSupportRow(r.vid, r.pid, u"", r.device_type, r.mode, r.device_code);
  }
  devices_.ClearCachedHandle();
  devices_.CloseAll();
  devices_.EnumerateDevice();
  devices_.SetReady(true);
  LoadDeviceDescription(stored);
}

void DeviceMainDef::RescanDevices() {
  const int stored = devices_.StoredDeviceType();
  devices_.ClearCachedHandle();
  devices_.CloseAll();
  devices_.EnumerateDevice();
  devices_.SetReady(true);
  devices_.SetSelectedType(stored);

  const std::vector<DeviceEntryInfo> entries = devices_.Entries();
  SetListAllDeviceState(0);
  bool identified = false;
  for (const DeviceEntryInfo& e : entries) {
    if (e.device_type <= 0) continue;
    identified = true;
    SetListDeviceState(e.device_type, e.mode, e.link_state);
    SetListDeviceVersion(e.device_type, e.release);
  }
  if (identified) {
    const int chosen = SelectInDeviceList(stored);
    current_type_.store(chosen);
    devices_.SetSelectedType(chosen);
    devices_.StoreDeviceType(chosen);
    LoadDeviceDescription(chosen);
  }
  if (!entries.empty()) {
    has_devices_.store(true);
    const int attachment = devices_.AttachmentOfSelected();
    if (attachment == -1) {
      attached_.store(false);
      SetDeviceTitle(kTextNoDevice);
      SetDeviceListVisible(false);
    } else {
      SetDeviceTitle(attachment == 0 ? kTextCable : kTextReceiver);
      attached_.store(true);
      ShowDevicePages();
    }
  } else {
    has_devices_.store(false);
    attached_.store(false);
    SetDeviceTitle(kTextNoDevice);
    SetDeviceListVisible(false);
  }
  CloseSubWindows();
}

// --- Read sequence ----------------------------------------------------------------

bool DeviceMainDef::ReadDeviceConfiguration() { return ReadSequence(true); }

bool DeviceMainDef::RereadAfterLink() { return ReadSequence(false); }

bool DeviceMainDef::IdentityAttempt(IdentityBlock& identity) {
  CommandReport request = CommandReport::ForRead(command::kIdentity);
  if (!devices_.SendCommand(request, TransferLength::kShort)) return false;
  identity.bytes.fill(0);
  for (size_t i = 0; i < Bytes(TransferLength::kShort); ++i) identity.bytes[i] = request.ByteAt(i);
  return true;
}

void DeviceMainDef::ApplyIdentity(const IdentityBlock& identity, bool show_battery) {
  const SensorInfo& sensor = SensorByCode(identity.SensorCode());
  sensor_code_.store(identity.SensorCode());
  max_dpi_.store(sensor.max_dpi);
  dpi_step_.store(sensor.step);
  SetDpiSliderRange(sensor.slider_min, sensor.slider_max, sensor.max_text, sensor.step_text);
  rate_class_.store(RateClassFromCode(identity.MaxRateCode()));
  mouse_link_.store(identity.MouseLinked());
  battery_status_.store(identity.BatteryStatus());
  battery_level_.store(identity.BatteryLevel());
  if (show_battery) SetBatteryDisplays(current_type(), battery_level(), battery_status());
}

bool DeviceMainDef::ReadSequence(bool full) {
  // 1. The last known battery values; the link is unknown until the identity.
  if (full) SetBatteryDisplays(current_type(), battery_level(), battery_status());
  mouse_link_.store(false);

  // 2. Identity: up to three attempts, with a pause after the second.
  IdentityBlock identity;
  bool identified = IdentityAttempt(identity);
  if (!identified && full && !Stopping()) {
    identified = IdentityAttempt(identity);
    if (!Pause(kIdentityPauseMs)) return false;
    if (!identified) identified = IdentityAttempt(identity);
  }
  // 3. What the identity tells.
  if (identified) ApplyIdentity(identity, full);

  // 5. A mouse that is not linked behind its receiver.
  if (!mouse_link_.load()) {
    CommonFailureStep();
    return false;
  }

  // 6. The mouse's settings are copied once per device type and run.
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!read_once_.insert(current_type()).second) return true;
  }

  const int sensor = sensor_code();
  // 7. Prepares the mouse for the reads; the answer is not used.
  CommandReport prepare = CommandReport::ForRead(command::kPrepare);
  devices_.SendCommand(prepare, TransferLength::kShort);

  // 8. Report rate.
  if (Stopping()) return false;
  CommandReport rate = CommandReport::ForRead(command::kReadReportRate);
  if (devices_.SendCommand(rate, TransferLength::kShort)) {
    SetConfigInt(u"report_rate", rate.ByteAt(4));
    SetConfigInt(u"report_rate_wireless", rate.ByteAt(4));
  }

  // 9. DPI stages: count and index, then each stage's raw value.
  if (Stopping()) return false;
  CommandReport dpi = CommandReport::ForRead(command::kReadDpiStages);
  if (devices_.SendCommand(dpi, TransferLength::kShort)) {
    const int packed = dpi.ByteAt(4);
    SetConfigInt(u"dpi_flag", packed & 0x0F);
    SetConfigInt(u"dpi_count", packed & 0x0F);
    SetConfigInt(u"dpi_index", packed >> 4);
    for (int k = 0; k < 6; ++k) {
      // Stage 0 from its vertical copy, the others from their horizontal one.
      const size_t at = k == 0 ? 7 : static_cast<size_t>(5 + 4 * k);
      const int value = DecodeDpi(sensor, U16At(dpi, at));
      if (value < 50) continue;
      SetConfigInt(DpiStageKey(k, u"_value").c_str(), value);
    }
  }

  // 10. Stage colours.
  if (Stopping()) return false;
  CommandReport colours = CommandReport::ForRead(command::kReadDpiColours);
  if (devices_.SendCommand(colours, TransferLength::kShort)) {
    for (int k = 0; k < 6; ++k) {
      const size_t at = static_cast<size_t>(4 + 3 * k);
      const int rgb = colours.ByteAt(at) | (colours.ByteAt(at + 1) << 8) |
                      (colours.ByteAt(at + 2) << 16);
      SetConfigInt(DpiStageKey(k, u"_rgb").c_str(), rgb);
    }
  }

  // 11. Current lighting mode.
  if (Stopping()) return false;
  CommandReport light = CommandReport::ForRead(command::kReadCurrentLighting);
  if (devices_.SendCommand(light, TransferLength::kShort)) StoreLightingAnswer(light, false);

  // 12. Sensor parameters.
  if (Stopping()) return false;
  CommandReport sensor_params = CommandReport::ForRead(command::kReadSensorParameters);
  if (devices_.SendCommand(sensor_params, TransferLength::kShort)) {
    SetConfigInt(u"liftoff_height", sensor_params.ByteAt(4));
    SetConfigInt(u"sensor_flag",
                 (sensor_params.ByteAt(6) == 1 ? 4 : 0) + (sensor_params.ByteAt(5) == 1 ? 8 : 0));
  }

  // 13. Power parameters.
  if (Stopping()) return false;
  CommandReport power = CommandReport::ForRead(command::kReadPowerParameters);
  if (devices_.SendCommand(power, TransferLength::kShort)) {
    SetConfigInt(u"sleep_light", power.ByteAt(4));
    SetConfigInt(u"move_wakeup", power.ByteAt(5));
    SetConfigInt(u"move_closelight", power.ByteAt(6));
    SetConfigInt(u"button_respondtime", power.ByteAt(7));
  }

  // 14. Firmware version, for a mouse behind its receiver.
  if (full && devices_.AttachmentOfSelected() == 1 && !Stopping()) {
    CommandReport version = CommandReport::ForRead(command::kFirmwareVersion);
    if (devices_.SendCommand(version, TransferLength::kShort)) {
      char text[16];
      std::snprintf(text, sizeof text, "%X%02X", version.ByteAt(4), version.ByteAt(5));
      const std::u16string v = FromUtf8(text);
      {
        std::lock_guard<std::mutex> lock(state_mutex_);
        firmware_version_ = v;
      }
      const std::u16string shown =
          LanText(kTextFirmwareLabel) + u": " + v.substr(0, 1) + u"." + v.substr(v.size() - 2);
      ShowFirmwareVersion(shown, LanText(kTextFirmwareSecond));
    }
  }
  return true;
}

void DeviceMainDef::StoreLightingAnswer(const CommandReport& answer, bool make_current) {
  const int profile = current_profile();
  const int mode = answer.ByteAt(4);
  if (make_current) light_mode_.store(mode);
  db_.SetActiveLightMode(profile, mode);
  LightSetting row;
  if (db_.GetLight(profile, mode, row)) {
    row.brightness = answer.ByteAt(5) >> 4;
    row.speed = answer.ByteAt(5) & 0x0F;
    db_.UpdateLight(mode, row);
  }
}

void DeviceMainDef::CommonFailureStep() {
  if (devices_.AttachmentOfSelected() != 1) return;  // cable or absent: nothing
  CloseSubWindows();
  SetListDeviceState(current_type(), kModeReceiver, kLinkOnline);
  if (!attached_.load()) {
    const bool receiver = devices_.AttachmentOfSelected() == 1;
    SetDeviceTitle(receiver ? kTextReceiver : kTextCable);
    SetListDeviceState(kTypeGeneric, receiver ? kModeReceiver : kModeCable, kLinkOnline);
    attached_.store(true);
  }
}

}  // namespace rodent
