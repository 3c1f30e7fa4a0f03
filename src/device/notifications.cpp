// DeviceMainDef: what the mouse and the receiver report by themselves -- the
// DPI stage changed with the mouse's button (0xC2), and the receiver's link and
// battery (0xC0).
#include <chrono>

#include "device/device_main_def.h"
#include "device/device_manager.h"
#include "device/sensor_table.h"

namespace rodent {

bool DeviceMainDef::ReadNotificationSliced(ReportBytes& buffer, int& type) {
  if (!devices_.IsReady()) {
    tasks_.WaitForTask(kNotifyWindowMs);
    return false;
  }
  type = devices_.SelectedType();
  if (HidHandle* handle = devices_.GetSelectedHandle()) {
    // The selected interface: up to 100 ms in short reads, so that a queued
    // task or a stop is seen within one slice.
    for (int waited = 0; waited < kNotifyWindowMs; waited += kNotifySliceMs) {
      if (Stopping() || !tasks_.Empty()) return false;
      counters_.notification_reads.fetch_add(1, std::memory_order_relaxed);
      const auto started = std::chrono::steady_clock::now();
      const int n = handle->Read(buffer.data(), buffer.size(), kNotifySliceMs);
      if (n > 0) return true;
      // A read that gave up early (an error because the interface went away,
      // or a back end whose time-outs do not take real time) must not turn
      // this into a busy loop: the rest of the slice is spent waiting for a task.
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
      if (spent < kNotifySliceMs / 2) {
        if (tasks_.WaitForTask(static_cast<int>(kNotifySliceMs - spent))) return false;
      }
    }
    return false;
  }
  // No selected interface: the receivers are scanned (10 ms each). Without any
  // receiver there is nothing to read; wait for a task instead of spinning.
  bool receivers = false;
  for (const DeviceEntryInfo& e : devices_.Entries()) receivers |= e.mode == kModeReceiver;
  if (!receivers) {
    tasks_.WaitForTask(kNotifyWindowMs);
    return false;
  }
  counters_.notification_reads.fetch_add(1, std::memory_order_relaxed);
  return devices_.ReadNotification(buffer, type);
}

void DeviceMainDef::HandleNotification() {
  ReportBytes buffer{};
  int type = 0;
  ReadNotificationSliced(buffer, type);  // receiver reports come back with false
  switch (buffer[notify_offset::kKind]) {
    case command::kNotifyDpi:
      HandleDpiReport(buffer);
      break;
    case command::kNotifyLink:
      HandleLinkReport(buffer, type);
      break;
    default:
      break;
  }
}

void DeviceMainDef::HandleDpiReport(const ReportBytes& report) {
  const int packed = report[notify_offset::kLinkOrStages];
  const int count = packed & 0x0F;
  const int index = packed >> 4;
  if (count != device_stage_count()) {
    set_device_stage_count(count);
    SelectStageCount(count);
    SetConfigInt(u"dpi_count", count);
    RefreshDpiStages();
  }
  if (index != device_stage_index()) {
    set_device_stage_index(index);
    SelectDpiStage(index);
    SetConfigInt(u"dpi_index", index);
    const int dpi = DpiOfStage(index);
    SetDpiSliderPosition(DpiToSliderPos(sensor_code(), dpi));
    ShowDpiNotice(dpi);
  }
}

void DeviceMainDef::HandleLinkReport(const ReportBytes& report, int type) {
  const int link = report[notify_offset::kLinkOrStages];
  CloseSubWindows();
  if (link == 1) {
    attached_.store(true);
    ShowDevicePages();
    const int attachment = devices_.AttachmentOfSelected();
    SetDeviceTitle(attachment == 1 ? kTextReceiver : kTextCable);
    const int mode = attachment == 1 ? kModeReceiver : kModeCable;
    SetListDeviceState(type, mode, kLinkOnline);
    devices_.SetLinkState(type, mode, kLinkOnline);
    SelectTab(1);
    ReadAfterLink();
  } else {
    attached_.store(false);
    SetDeviceTitle(kTextNoDevice);
    SelectTab(0);
    HideDevicePages();
    SetListDeviceState(type, kModeReceiver, kLinkOffline);
    devices_.SetLinkState(type, kModeReceiver, kLinkOffline);
    devices_.PollReceivers();
    StopMacroRecording();
    if (OnlineDeviceCount() < 1) {
      ShowNoDeviceHint();
    } else {
      SetDeviceListVisible(true);
    }
  }
  const int level = report[notify_offset::kBatteryLevel];
  if (level != 0) {
    mouse_link_.store(link == 1);
    battery_status_.store(report[notify_offset::kBatteryStatus]);
    battery_level_.store(level);
    SetBatteryDisplays(type, level, report[notify_offset::kBatteryStatus]);
  }
}

}  // namespace rodent
