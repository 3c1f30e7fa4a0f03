// DeviceMainDef: the toolkit controls the worker updates directly. Every
// pointer may be null (a window that is not built yet, the command-line tool,
// tests); the operations that return something then answer from the device
// state instead. Every toolkit setter and getter is safe from the worker.
#include <string>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_main_def.h"
#include "device/device_manager.h"
#include "store/schema.h"
#include "ui/ui.h"

namespace rodent {

void DeviceMainDef::SetBatteryDisplays(int type, int level, int status) {
  if (controls_.battery) controls_.battery->SetBatteryInfo(level, status);
  if (controls_.device_list) controls_.device_list->SetDeviceBattery(type, status, level);
}

void DeviceMainDef::SetDeviceTitle(int text_id) {
  if (controls_.device_title) controls_.device_title->SetTitle(LanText(text_id));
}

void DeviceMainDef::SetListDeviceState(int type, int mode, int state) {
  if (controls_.device_list) controls_.device_list->SetDeviceState(type, mode, state);
}

void DeviceMainDef::SetListAllDeviceState(int state) {
  if (controls_.device_list) controls_.device_list->SetAllDeviceState(state);
}

void DeviceMainDef::SetListDeviceVersion(int type, int release) {
  if (controls_.device_list) controls_.device_list->SetDeviceVersion(type, release);
}

int DeviceMainDef::SelectInDeviceList(int type) {
  if (controls_.device_list) {
    controls_.device_list->SetSelectDevice(type);
    return controls_.device_list->GetSelectDevice();
  }
  // Without the list: keep `type` when an identified device has it, else the
  // first identified device.
  int first = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) {
    if (e.device_type <= 0) continue;
    if (e.device_type == type) return type;
    if (first == 0) first = e.device_type;
  }
  return first;
}

int DeviceMainDef::OnlineDeviceCount() {
  if (controls_.device_list) return controls_.device_list->GetOnlineDevCount();
  int n = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) {
    if (e.device_type > 0 && e.link_state == kLinkOnline) ++n;
  }
  return n;
}

void DeviceMainDef::SetDpiSliderRange(int min_pos, int max_pos, const std::u16string& max_text,
                                      const std::u16string& step_text) {
  if (!controls_.dpi_slider) return;
  controls_.dpi_slider->SetDPIDesc(max_text, step_text);
  controls_.dpi_slider->SetMaxProgress(max_pos);
  if (min_pos > 0) controls_.dpi_slider->SetMinProgress(min_pos);
}

void DeviceMainDef::SetDpiSliderPosition(int pos) {
  if (controls_.dpi_slider) controls_.dpi_slider->SetProgress(pos);
}

void DeviceMainDef::SelectDpiStage(int index) {
  if (controls_.dpi_control) controls_.dpi_control->SetSelectItem(index);
}

int DeviceMainDef::DpiOfStage(int index) {
  if (controls_.dpi_control) return controls_.dpi_control->GetDPIValue(index);
  return ConfigInt(DpiStageKey(index, u"_value").c_str());
}

void DeviceMainDef::SelectStageCount(int count) {
  if (controls_.stage_count_list) controls_.stage_count_list->SelectData(count);
}

void DeviceMainDef::SelectTab(int index) {
  if (controls_.tabs) controls_.tabs->SetSelectItem(index);
}

void DeviceMainDef::ConfirmDialog(MDialog* dialog) {
  if (dialog) dialog->DoOK();
}

}  // namespace rodent
