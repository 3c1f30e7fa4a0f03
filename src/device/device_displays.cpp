// DeviceMainDef: the toolkit controls the worker updates directly. Every
// pointer may be null (a window that is not built yet, the command-line tool,
// tests); the few operations that return something then answer from the
// device state instead.
#include <string>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_main_def.h"
#include "device/device_manager.h"

namespace rodent {

void DeviceMainDef::SetBatteryDisplays(int /*type*/, int /*level*/, int /*status*/) {}

void DeviceMainDef::SetDeviceTitle(int /*text_id*/) {}

void DeviceMainDef::SetListDeviceState(int /*type*/, int /*mode*/, int /*state*/) {}

void DeviceMainDef::SetListAllDeviceState(int /*state*/) {}

void DeviceMainDef::SetListDeviceVersion(int /*type*/, int /*release*/) {}

int DeviceMainDef::SelectInDeviceList(int type) {
  // The list offers the identified devices; it keeps `type` when that is
  // listed and otherwise picks the first one.
  int first = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) {
    if (e.device_type <= 0) continue;
    if (e.device_type == type) return type;
    if (first == 0) first = e.device_type;
  }
  return first;
}

int DeviceMainDef::OnlineDeviceCount() {
  int n = 0;
  for (const DeviceEntryInfo& e : devices_.Entries()) {
    if (e.device_type > 0 && e.link_state == kLinkOnline) ++n;
  }
  return n;
}

void DeviceMainDef::SetDpiSliderRange(int /*min_pos*/, int /*max_pos*/,
                                      const std::u16string& /*max_text*/,
                                      const std::u16string& /*step_text*/) {}

void DeviceMainDef::SetDpiSliderPosition(int /*pos*/) {}

void DeviceMainDef::SelectDpiStage(int /*index*/) {}

int DeviceMainDef::DpiOfStage(int index) {
  const std::u16string key = u"dpi_group" + ToU16(index) + u"_value";
  return ConfigInt(key.c_str());
}

void DeviceMainDef::SelectStageCount(int /*count*/) {}

void DeviceMainDef::SelectTab(int /*index*/) {}

void DeviceMainDef::ConfirmDialog(MDialog* /*dialog*/) {}

}  // namespace rodent
