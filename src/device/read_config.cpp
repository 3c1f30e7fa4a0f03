// DeviceWorker: scanning and reading the mouse -- the read tasks, the support
// table, the rescan, the read sequence and the failure step.
#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "protocol/read_answers.h"
#include "protocol/report_rate.h"
#include "protocol/sensor_table.h"
#include "protocol/write_reports.h"
#include "store/schema.h"
#include "store/settings_db.h"

namespace rodent {

namespace {
constexpr int kIdentityPauseMs = 1000;
}  // namespace

// --- Read tasks -----------------------------------------------------------------

void DeviceWorker::Rescan(const RescanSteps& steps) {
  if (steps.rebuild_support_table) RebuildSupportTable();
  if (!Pause(steps.pause_ms) && steps.stop_ends_pause) return;
  mouse_link_.store(false);
  RescanDevices();
  if (devices_.AttachmentOfSelected() == static_cast<int>(Attachment::kNone)) return;
  if (steps.stop_ends_after_scan && Stopping()) return;
  if (steps.refresh_before_read) RefreshPages(true);
  if (!ReadDeviceConfiguration()) return;
  RefreshPages(false, true);
  if (steps.firmware_check && updates_.firmware_check) updates_.firmware_check();
}

bool DeviceWorker::ReadWithoutScan(int type) {
  // The user picked another model: the switch to its settings file happens
  // here, on the worker, never at the same time as a task using the file.
  if (type > 0 && type != current_type()) SwitchModel(type);
  RefreshPages(true);
  // On its cable or behind its receiver, the picked mouse is read (in full the
  // first time its model is seen in this run): its sensor and rate class are
  // the pages' from then on.
  if (devices_.AttachmentOfSelected() == static_cast<int>(Attachment::kNone)) return true;
  if (!ReadDeviceConfiguration()) return true;  // the failure step has told what it found
  RefreshPages(false, true);
  return true;
}

void DeviceWorker::SwitchModel(int type) {
  devices_.SetSelectedType(type);
  devices_.StoreDeviceType(type);
  LoadModel(type);
  current_type_.store(type);  // after the switch: the model's file and description are in place
  shown_unreachable_.store(false);
  // The pages take this model's sensor at once when it was identified in this
  // run; its read (which follows) confirms it.
  std::optional<IdentityBlock> known;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    auto it = identities_.find(type);
    if (it != identities_.end()) known = it->second;
  }
  if (known) ApplySensor(*known);
}

void DeviceWorker::ReadAfterLink() {
  RefreshPages(false);
  if (!RereadAfterLink()) return;
  RefreshPages(false, true);
}

// --- Models -----------------------------------------------------------------------

void DeviceWorker::LoadModel(int type) {
  ModelLoad load = models_.Load(type, db_);
  lighting_.store(load.description.has_lighting);
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    description_ = load.description;
  }
  if (load.current_profile > 0) current_profile_.store(load.current_profile);
  const std::string file = db_.path();
  if (load.database.recovered) {
    LogWarn("the settings file " + file + " was damaged; it was kept as " + load.database.broken_file.string() +
            " and a new one was made");
    events_.OnStoreProblem({StoreProblemKind::kRecovered, file, load.database.broken_file.string()});
  } else if (!load.description.device_attr.empty() && !load.database.ok) {
    LogWarn("the settings file " + file + " could not be opened");
    events_.OnStoreProblem({StoreProblemKind::kUnavailable, file, {}});
  }
  ModelEvent e;
  e.type = type;
  e.profile = current_profile();
  e.description = std::move(load.description);
  e.settings_file = file;
  events_.OnModelLoaded(e);
}

// --- Scans ------------------------------------------------------------------------

void DeviceWorker::RebuildSupportTable() {
  const int stored = devices_.StoredDeviceType();
  devices_.ClearSupportTable();
  for (const ConfigSupportRow& r : support_rows_) {
    devices_.AddSupportRow(r.vid, r.pid, u"", r.device_type, r.mode, r.device_code);
  }
  devices_.ClearCachedHandle();
  devices_.CloseAll();
  devices_.EnumerateDevice();
  devices_.SetReady(true);
  LoadModel(stored);
}

int DeviceWorker::ChooseType(int stored) const {
  int first = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) {
    if (e.device_type <= 0) continue;
    if (e.device_type == stored) return stored;
    if (first == 0) first = e.device_type;
  }
  return first;
}

int DeviceWorker::OnlineCount() const {
  int n = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) {
    if (e.device_type > 0 && e.link_state == kLinkOnline) ++n;
  }
  return n;
}

void DeviceWorker::RescanDevices() {
  const int stored = devices_.StoredDeviceType();
  devices_.ClearCachedHandle();
  devices_.CloseAll();
  devices_.EnumerateDevice();
  devices_.SetReady(true);
  devices_.SetSelectedType(stored);

  const std::vector<DeviceEntryInfo> entries = devices_.Entries();
  ScanEvent scan;
  scan.any_entry = !entries.empty();
  for (const DeviceEntryInfo& e : entries) {
    if (e.device_type <= 0) continue;
    scan.rows.push_back({e.device_type, e.mode, e.link_state, e.release});
  }
  if (!scan.rows.empty()) {
    const int chosen = ChooseType(stored);
    SwitchModel(chosen);
    scan.selected_type = chosen;
  }
  shown_unreachable_.store(false);  // the scan shows what it found
  if (!entries.empty()) {
    has_devices_.store(true);
    scan.attachment = devices_.AttachmentOfSelected();
    attached_.store(scan.attachment != -1);
  } else {
    has_devices_.store(false);
    attached_.store(false);
    scan.attachment = -1;
  }
  events_.OnScan(scan);
}

// --- Read sequence ----------------------------------------------------------------

bool DeviceWorker::ReadDeviceConfiguration() { return ReadSequence(true); }

bool DeviceWorker::RereadAfterLink() { return ReadSequence(false); }

bool DeviceWorker::IdentityAttempt(IdentityBlock& identity) {
  CommandReport request = CommandReport::ForRead(command::kIdentity);
  if (!Transact(request, false)) return false;
  identity.bytes.fill(0);
  for (size_t i = 0; i < Bytes(TransferLength::kShort); ++i) identity.bytes[i] = request.ByteAt(i);
  return true;
}

void DeviceWorker::ApplySensor(const IdentityBlock& identity) {
  const SensorInfo& sensor = SensorByCode(identity.SensorCode());
  sensor_code_.store(identity.SensorCode());
  identity_type_.store(current_type());
  max_dpi_.store(sensor.max_dpi);
  dpi_step_.store(sensor.step);
  rate_class_.store(RateClassFromCode(identity.MaxRateCode()));
  events_.OnSensor({identity.SensorCode(), sensor.slider_min, sensor.slider_max, sensor.max_text, sensor.step_text,
                    rate_class()});
}

void DeviceWorker::ApplyIdentity(const IdentityBlock& identity, bool show_battery) {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    identities_[current_type()] = identity;
  }
  ApplySensor(identity);
  mouse_link_.store(identity.MouseLinked());
  battery_status_.store(identity.BatteryStatus());
  battery_level_.store(identity.BatteryLevel());
  if (show_battery) ShowBattery(current_type());
}

bool DeviceWorker::ReadSequence(bool full) {
  // 1. The last known battery values; the link is unknown until the identity.
  if (full) ShowBattery(current_type());
  mouse_link_.store(false);

  // 2. Identity: up to three attempts, with a pause after the second.
  IdentityBlock identity;
  bool identified = IdentityAttempt(identity);
  if (!identified && full && !Stopping()) {
    identified = IdentityAttempt(identity);
    if (!Pause(kIdentityPauseMs)) return false;
    if (!identified) identified = IdentityAttempt(identity);
  }
  if (!identified) LogInfo("the mouse did not answer the identity request");
  // 3. What the identity tells.
  if (identified) ApplyIdentity(identity, full);

  // 5. A mouse that is not linked behind its receiver.
  if (!mouse_link_.load()) {
    CommonFailureStep();
    return false;
  }
  ShowReachable();
  // What the user changed while the mouse was away reaches it before anything
  // read from it can replace the change in the settings.
  if (!SendUnsent()) return false;

  // 6. The mouse's settings are copied once per device type and run.
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!read_once_.insert(current_type()).second) return true;
  }
  // A program that runs one command is no run of the window: it copies only
  // into a file no read has filled yet.
  if (!(copy_once_per_file_.load() && db_.FilledFromMouse()) && !CopyMouseSettings()) return false;

  // 14. Firmware version, for a mouse behind its receiver.
  if (full && devices_.AttachmentOfSelected() == static_cast<int>(Attachment::kReceiver) && !Stopping()) {
    CommandReport version = CommandReport::ForRead(command::kFirmwareVersion);
    if (Transact(version, false)) {
      const std::u16string v = DecodeFirmwareVersion(version);
      {
        std::lock_guard<std::mutex> lock(state_mutex_);
        firmware_version_ = v;
      }
      const std::u16string shown =
          LanText(kTextFirmwareLabel) + u": " + v.substr(0, 1) + u"." + v.substr(v.size() - 2);
      events_.OnVersions({v, shown, LanText(kTextFirmwareSecond)});
    }
  }
  return true;
}

bool DeviceWorker::CopyMouseSettings() {
  const int sensor = sensor_code();
  const int profile = current_profile();
  // Ends the copy early: a stop, or a settings file that does not take the
  // values (the copy is then tried again at the next read).
  auto halted = [this] {
    if (store_failed_.load()) {
      std::lock_guard<std::mutex> lock(state_mutex_);
      read_once_.erase(current_type());
    }
    return Stopping() || store_failed_.load();
  };
  // 7. Prepares the mouse for the reads; the answer is not used.
  CommandReport prepare = CommandReport::ForRead(command::kPrepare);
  Transact(prepare, false);

  // 8. Report rate.
  if (halted()) return false;
  CommandReport rate = CommandReport::ForRead(command::kReadReportRate);
  if (Transact(rate, false)) {
    SetConfigInt(profile, u"report_rate", DecodeRate(rate));
    SetConfigInt(profile, u"report_rate_wireless", DecodeRate(rate));
  }

  // 9. DPI stages: count and index, then each stage's value.
  if (halted()) return false;
  CommandReport dpi = CommandReport::ForRead(command::kReadDpiStages);
  if (Transact(dpi, false)) {
    const DpiStagesAnswer a = DecodeDpiStages(sensor, dpi);
    SetConfigInt(profile, u"dpi_flag", a.count);
    SetConfigInt(profile, u"dpi_count", a.count);
    SetConfigInt(profile, u"dpi_index", a.index);
    for (int k = 0; k < 6; ++k) {
      if (a.dpi[k]) SetConfigInt(profile, DpiStageKey(k, u"_value").c_str(), *a.dpi[k]);
    }
  }

  // 10. Stage colours.
  if (halted()) return false;
  CommandReport colours = CommandReport::ForRead(command::kReadDpiColours);
  if (Transact(colours, false)) {
    const std::array<int, 6> rgb = DecodeDpiColours(colours);
    for (int k = 0; k < 6; ++k) SetConfigInt(profile, DpiStageKey(k, u"_rgb").c_str(), rgb[k]);
  }

  // 11. Current lighting mode.
  if (halted()) return false;
  CommandReport light = CommandReport::ForRead(command::kReadCurrentLighting);
  if (Transact(light, false)) StoreLightingAnswer(light, profile, false);

  // 12. Sensor parameters.
  if (halted()) return false;
  CommandReport sensor_params = CommandReport::ForRead(command::kReadSensorParameters);
  if (Transact(sensor_params, false)) {
    const SensorAnswer a = DecodeSensor(sensor_params);
    SetConfigInt(profile, u"liftoff_height", a.liftoff);
    SetConfigInt(profile, u"sensor_flag", a.sensor_flag);
  }

  // 13. Power parameters.
  if (halted()) return false;
  CommandReport power = CommandReport::ForRead(command::kReadPowerParameters);
  if (Transact(power, false)) {
    const PowerAnswer a = DecodePower(power);
    SetConfigInt(profile, u"sleep_light", a.sleep);
    SetConfigInt(profile, u"move_wakeup", a.wake);
    SetConfigInt(profile, u"move_closelight", a.lights_off);
    SetConfigInt(profile, u"button_respondtime", a.response);
  }

  if (halted()) return false;
  if (!db_.FilledFromMouse()) db_.MarkFilledFromMouse();
  return true;
}

void DeviceWorker::StoreLightingAnswer(const CommandReport& answer, int profile, bool make_current) {
  const LightingAnswer a = DecodeLighting(answer);
  if (make_current) light_mode_.store(a.mode);
  // The page makes the rows on its refresh, which may not have run yet: without
  // them the mouse's mode would be lost on the first read of a new profile.
  if (db_.CountLights(profile) == 0) models_.CreateDefaultLights(db_, profile);
  db_.SetActiveLightMode(profile, a.mode);
  LightSetting row;
  if (db_.GetLight(profile, a.mode, row)) {
    row.brightness = a.brightness;
    row.speed = a.speed;
    if (!db_.UpdateLight(a.mode, row)) LogWarn("could not store the lighting of mode " + std::to_string(a.mode));
  }
}

void DeviceWorker::CommonFailureStep() {
  const int attachment = devices_.AttachmentOfSelected();
  if (attachment == static_cast<int>(Attachment::kNone)) return;  // absent: the scan has shown it
  attached_.store(false);
  mouse_link_.store(false);
  // Told once per task (a task may find several commands unanswered).
  if (shown_unreachable_.exchange(true) && failure_told_.exchange(true)) return;
  failure_told_.store(true);
  ConnectionEvent e;
  e.change = ConnectionChange::kDropped;
  e.type = current_type();
  e.mode = attachment == static_cast<int>(Attachment::kReceiver) ? kModeReceiver : kModeCable;
  e.title_text = kTextNoDevice;
  // Its card stays pickable (to try again) while its interface is there.
  e.online_count = OnlineCount();
  events_.OnConnection(e);
}

void DeviceWorker::ShowReachable() {
  if (!shown_unreachable_.exchange(false)) return;
  attached_.store(true);
  const int attachment = devices_.AttachmentOfSelected();
  ConnectionEvent e;
  e.change = ConnectionChange::kAnswering;
  e.type = current_type();
  e.mode = attachment == static_cast<int>(Attachment::kReceiver) ? kModeReceiver : kModeCable;
  e.title_text = e.mode == kModeReceiver ? kTextReceiver : kTextCable;
  events_.OnConnection(e);
}

}  // namespace rodent
