// Makes a control from its class name.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"

namespace rodent {

std::unique_ptr<MControl> MakeControl(std::u16string_view class_name) {
  using Maker = std::function<std::unique_ptr<MControl>()>;
  static const std::map<std::u16string, Maker, std::less<>> kMakers = {
      {u"MText", [] { return std::make_unique<MText>(); }},
      {u"MPicture", [] { return std::make_unique<MPicture>(); }},
      {u"MButton", [] { return std::make_unique<MButton>(); }},
      {u"AccentButton", [] { return std::make_unique<AccentButton>(); }},
      {u"ToggleButton", [] { return std::make_unique<ToggleButton>(); }},
      {u"CImageButton", [] { return std::make_unique<CImageButton>(); }},
      {u"CTextButton", [] { return std::make_unique<CTextButton>(); }},
      {u"CIconButton", [] { return std::make_unique<CIconButton>(); }},
      {u"CHelpButton", [] { return std::make_unique<CHelpButton>(); }},
      {u"CCheckButton", [] { return std::make_unique<CCheckButton>(); }},
      {u"CRadioButton", [] { return std::make_unique<CRadioButton>(); }},
      {u"CColorButton", [] { return std::make_unique<CColorButton>(); }},
      {u"MComboBox", [] { return std::make_unique<MComboBox>(); }},
      {u"RadioComboBox", [] { return std::make_unique<RadioComboBox>(); }},
      {u"MEdit", [] { return std::make_unique<MEdit>(); }},
      {u"NumberEdit", [] { return std::make_unique<NumberEdit>(); }},
      {u"MProgress", [] { return std::make_unique<MProgress>(); }},
      {u"BusyBar", [] { return std::make_unique<BusyBar>(); }},
      {u"MTabCtrl", [] { return std::make_unique<MTabCtrl>(); }},
      {u"MTabLayout", [] { return std::make_unique<MTabLayout>(); }},
      {u"CArea", [] { return std::make_unique<CArea>(); }},
      {u"CRoundArea", [] { return std::make_unique<CRoundArea>(); }},
      {u"MPalette", [] { return std::make_unique<MPalette>(); }},
      {u"DeviceCardList", [] { return std::make_unique<DeviceCardList>(); }},
      {u"ConnectionStatus", [] { return std::make_unique<ConnectionStatus>(); }},
      {u"BatteryCtrl", [] { return std::make_unique<BatteryCtrl>(); }},
      {u"DPIControl", [] { return std::make_unique<DPIControl>(); }},
      {u"DPISlider", [] { return std::make_unique<DPISlider>(); }},
      {u"ReportRateSelector", [] { return std::make_unique<ReportRateSelector>(); }},
      {u"MousePicture", [] { return std::make_unique<MousePicture>(); }},
      {u"ButtonList", [] { return std::make_unique<ButtonList>(); }},
      {u"MacroList", [] { return std::make_unique<MacroList>(); }},
      {u"EventList", [] { return std::make_unique<EventList>(); }},
      {u"LightSlider", [] { return std::make_unique<LightSlider>(); }},
      {u"EditableList", [] { return std::make_unique<EditableList>(); }},
  };
  auto it = kMakers.find(class_name);
  if (it == kMakers.end()) return nullptr;
  return it->second();
}

}  // namespace rodent
