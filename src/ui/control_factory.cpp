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
      {u"MButton2", [] { return std::make_unique<MButton2>(); }},
      {u"MButton3", [] { return std::make_unique<MButton3>(); }},
      {u"CImageButton", [] { return std::make_unique<CImageButton>(); }},
      {u"CTextButton", [] { return std::make_unique<CTextButton>(); }},
      {u"CIconButton", [] { return std::make_unique<CIconButton>(); }},
      {u"CHelpButton", [] { return std::make_unique<CHelpButton>(); }},
      {u"CCheckButton", [] { return std::make_unique<CCheckButton>(); }},
      {u"CRadioButton", [] { return std::make_unique<CRadioButton>(); }},
      {u"CColorButton", [] { return std::make_unique<CColorButton>(); }},
      {u"MComboBox", [] { return std::make_unique<MComboBox>(); }},
      {u"MComboBox2", [] { return std::make_unique<MComboBox2>(); }},
      {u"MEdit", [] { return std::make_unique<MEdit>(); }},
      {u"NumberEdit", [] { return std::make_unique<NumberEdit>(); }},
      {u"MProgress", [] { return std::make_unique<MProgress>(); }},
      {u"MProgress2", [] { return std::make_unique<MProgress2>(); }},
      {u"MTabCtrl", [] { return std::make_unique<MTabCtrl>(); }},
      {u"MTabLayout", [] { return std::make_unique<MTabLayout>(); }},
      {u"CArea", [] { return std::make_unique<CArea>(); }},
      {u"CRoundArea", [] { return std::make_unique<CRoundArea>(); }},
      {u"MPalette", [] { return std::make_unique<MPalette>(); }},
      {u"CDeviceList", [] { return std::make_unique<CDeviceList>(); }},
      {u"CDeviceState", [] { return std::make_unique<CDeviceState>(); }},
      {u"BatteryCtrl", [] { return std::make_unique<BatteryCtrl>(); }},
      {u"DPIControl", [] { return std::make_unique<DPIControl>(); }},
      {u"DPISlider", [] { return std::make_unique<DPISlider>(); }},
      {u"ReporteCtrl", [] { return std::make_unique<ReporteCtrl>(); }},
      {u"MouseCtrl", [] { return std::make_unique<MouseCtrl>(); }},
      {u"MouseKeyCtrl", [] { return std::make_unique<MouseKeyCtrl>(); }},
      {u"MacroList", [] { return std::make_unique<MacroList>(); }},
      {u"CRecordList", [] { return std::make_unique<CRecordList>(); }},
      {u"LightSlider", [] { return std::make_unique<LightSlider>(); }},
      {u"DListBox", [] { return std::make_unique<DListBox>(); }},
  };
  auto it = kMakers.find(class_name);
  if (it == kMakers.end()) return nullptr;
  return it->second();
}

}  // namespace rodent
