// DeviceWorker: what the mouse and the receiver report by themselves -- the
// DPI stage changed with the mouse's button (0xC2), and the receiver's link and
// battery (0xC0).
#include <chrono>

#include "common/log.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "protocol/sensor_table.h"
#include "protocol/write_reports.h"
#include "store/schema.h"

namespace rodent {

namespace {
using SteadyClock = std::chrono::steady_clock;
int MsSince(SteadyClock::time_point started) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started).count());
}
}  // namespace

bool DeviceWorker::ReadNotificationSliced(ReportBytes& buffer, int& type, bool& other) {
  other = false;
  if (!devices_.IsReady()) {
    tasks_.WaitForTask(kNotifyWindowMs);
    return false;
  }
  type = devices_.SelectedType();
  if (HidHandle* handle = devices_.GetSelectedHandle()) {
    // The selected interface: up to 100 ms in short reads, so that a queued
    // task or a stop is seen within one slice. Between them every other
    // receiver is looked at (without waiting): a mouse that links behind any
    // receiver shows, whichever model is selected.
    for (int waited = 0; waited < kNotifyWindowMs; waited += kNotifySliceMs) {
      if (Stopping() || !tasks_.Empty()) return false;
      if (devices_.ReadOtherReceivers(buffer, type)) {
        other = true;
        return false;
      }
      type = devices_.SelectedType();
      counters_.notification_reads.fetch_add(1, std::memory_order_relaxed);
      const auto started = SteadyClock::now();
      const int n = handle->Read(buffer.data(), buffer.size(), kNotifySliceMs);
      if (n > 0) return true;
      // A read that gave up early (an error because the interface went away,
      // or a back end whose time-outs do not take real time) must not turn
      // this into a busy loop: the rest of the slice is spent waiting for a task.
      const int spent = MsSince(started);
      if (spent < kNotifySliceMs / 2) {
        if (tasks_.WaitForTask(kNotifySliceMs - spent)) return false;
      }
    }
    return false;
  }
  // No selected interface: the receivers are scanned (10 ms each). Without any
  // receiver there is nothing to read; wait for a task instead of spinning.
  int receivers = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) receivers += e.mode == kModeReceiver;
  if (receivers == 0) {
    tasks_.WaitForTask(kNotifyWindowMs);
    return false;
  }
  counters_.notification_reads.fetch_add(1, std::memory_order_relaxed);
  const auto started = SteadyClock::now();
  const bool selected = devices_.ReadNotification(buffer, type);
  // The same guard as above: receivers whose reads fail at once (gone, or an
  // error) must not make the worker spin.
  const int spent = MsSince(started);
  const int window = receivers * DeviceManager::kReceiverTimeoutMs;
  if (buffer[notify_offset::kKind] == 0 && spent < window / 2) tasks_.WaitForTask(window - spent);
  return selected;
}

bool DeviceWorker::HandleNotification() {
  failure_told_.store(false);
  ReportBytes buffer{};
  int type = 0;
  bool other = false;
  bool selected = true;
  // A notice a command's answer loop held goes first: it happened earlier.
  if (devices_.TakeHeldNotice(buffer, type, selected)) {
    other = !selected;
  } else {
    ReadNotificationSliced(buffer, type, other);  // receiver reports come back with false
  }
  Dispatch(buffer, type, other);
  return buffer[notify_offset::kKind] != 0;
}

void DeviceWorker::HandleHeldNotices() {
  ReportBytes buffer{};
  int type = 0;
  bool selected = true;
  while (!Stopping() && devices_.TakeHeldNotice(buffer, type, selected)) Dispatch(buffer, type, !selected);
}

void DeviceWorker::Dispatch(const ReportBytes& report, int type, bool other) {
  switch (report[notify_offset::kKind]) {
    case command::kNotifyDpi:
      if (!other) HandleDpiReport(report);
      break;
    case command::kNotifyLink:
      if (other) {
        if (type <= 0) break;  // a receiver whose mouse is not identified
        // A model's own receiver while its cable is plugged in: the cable
        // takes its commands and its card shows the cable.
        bool on_cable = false;
        for (const DeviceEntryInfo& e : devices_.Entries()) on_cable |= e.device_type == type && e.mode == kModeCable;
        if (on_cable) break;
        // Another model behind its receiver while the selected one is there:
        // only its card changes, and it can be picked.
        if (type != current_type() && attached_.load()) {
          HandleOtherLink(report, type);
          break;
        }
      }
      HandleLinkReport(report, type);
      break;
    default:
      break;
  }
}

void DeviceWorker::HandleOtherLink(const ReportBytes& report, int type) {
  ConnectionEvent e;
  e.change = report[notify_offset::kLinkOrStages] == 1 ? ConnectionChange::kLinked : ConnectionChange::kDropped;
  e.type = type;
  e.mode = kModeReceiver;
  e.online_count = OnlineCount();
  e.selected = false;
  events_.OnConnection(e);
}

void DeviceWorker::HandleDpiReport(const ReportBytes& report) {
  const int packed = report[notify_offset::kLinkOrStages];
  StageEvent e;
  e.profile = current_profile();
  e.count = packed & 0x0F;
  e.index = packed >> 4;
  if (e.count != device_stage_count()) {
    e.count_changed = true;
    set_device_stage_count(e.count);
    SetConfigInt(e.profile, u"dpi_count", e.count);
  }
  if (e.index != device_stage_index()) {
    e.index_changed = true;
    set_device_stage_index(e.index);
    SetConfigInt(e.profile, u"dpi_index", e.index);
    e.dpi = ConfigInt(e.profile, DpiStageKey(e.index, u"_value").c_str());
    e.slider_pos = DpiToSliderPos(sensor_code(), e.dpi);
  }
  if (e.count_changed || e.index_changed) events_.OnStage(e);
}

void DeviceWorker::HandleLinkReport(const ReportBytes& report, int type) {
  const int link = report[notify_offset::kLinkOrStages];
  if (link == 1) {
    // A mouse switched on behind its receiver while the selected model is
    // not there (the scan found none, or the selected one was pulled or is
    // away): it is selected, its settings file opened and its pages filled as
    // at start-up, then read in full.
    const bool late = type > 0 && (current_type() <= 0 || (type != current_type() && !attached_.load()));
    attached_.store(true);
    shown_unreachable_.store(false);
    if (late) {
      SwitchModel(type);
    }
    const int attachment = devices_.AttachmentOfSelected();
    const int mode = attachment == static_cast<int>(Attachment::kReceiver) ? kModeReceiver : kModeCable;
    ConnectionEvent e;
    e.change = ConnectionChange::kLinked;
    e.type = type;
    e.mode = mode;
    e.title_text = attachment == static_cast<int>(Attachment::kReceiver) ? kTextReceiver : kTextCable;
    devices_.SetLinkState(type, mode, kLinkOnline);
    events_.OnConnection(e);
    if (late) {
      ScanEvent scan;
      scan.any_entry = true;
      for (const DeviceEntryInfo& d : devices_.Entries()) {
        if (d.device_type > 0) scan.rows.push_back({d.device_type, d.mode, d.link_state, d.release});
      }
      scan.selected_type = type;
      scan.attachment = attachment;
      events_.OnScan(scan);
      RefreshPages(true);
      if (ReadDeviceConfiguration()) RefreshPages(false, true);
    } else {
      ReadAfterLink();
    }
  } else {
    attached_.store(false);
    devices_.SetLinkState(type, kModeReceiver, kLinkOffline);
    devices_.PollReceivers();
    ConnectionEvent e;
    e.change = ConnectionChange::kDropped;
    e.type = type;
    e.mode = kModeReceiver;
    e.title_text = kTextNoDevice;
    e.online_count = OnlineCount();
    events_.OnConnection(e);
  }
  const int level = report[notify_offset::kBatteryLevel];
  if (level != 0) {
    mouse_link_.store(link == 1);
    battery_status_.store(report[notify_offset::kBatteryStatus]);
    battery_level_.store(level);
    events_.OnBattery({type, level, report[notify_offset::kBatteryStatus]});
  }
}

}  // namespace rodent
