/*
 * Lists every control class once in the X-macro RODENT_CONTROL_CLASSES. That list gives each class
 * a ControlClass specialisation whose kName is the class's own name as UTF-16 text. The same list
 * also builds the makers in MakeControl, so a control's name and its factory entry always come
 * from one place.
 */
#pragma once
// Every control class with the class name it is known by (the Qt view draws
// by it); ControlContainer::CreateControlOf<T> gives each control its name.
#include <string_view>

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/mcontrol.h"

// Adding a class here gives it both a name and a factory entry. The factory calls
// make_unique<T>(), so each listed class must be default-constructible from the included headers.
#define RODENT_CONTROL_CLASSES(X) \
  X(MText)                        \
  X(MPicture)                     \
  X(MButton)                      \
  X(AccentButton)                 \
  X(ToggleButton)                 \
  X(CImageButton)                 \
  X(CTextButton)                  \
  X(CIconButton)                  \
  X(CHelpButton)                  \
  X(CCheckButton)                 \
  X(CRadioButton)                 \
  X(CColorButton)                 \
  X(MComboBox)                    \
  X(RadioComboBox)                \
  X(MEdit)                        \
  X(NumberEdit)                   \
  X(MProgress)                    \
  X(BusyBar)                      \
  X(MTabCtrl)                     \
  X(MTabLayout)                   \
  X(CArea)                        \
  X(CRoundArea)                   \
  X(MPalette)                     \
  X(DeviceCardList)               \
  X(ConnectionStatus)             \
  X(BatteryCtrl)                  \
  X(DPIControl)                   \
  X(DPISlider)                    \
  X(ReportRateSelector)           \
  X(MousePicture)                 \
  X(ButtonList)                   \
  X(MacroList)                    \
  X(EventList)                    \
  X(LightSlider)                  \
  X(EditableList)

namespace rodent {

// u"" #T joins the stringised class token to an empty UTF-16 literal, so X(MText) gives kName
// u"MText".
#define RODENT_CONTROL_CLASS_NAME(T)                \
  template <>                                       \
  struct ControlClass<T> {                          \
    static constexpr std::u16string_view kName = u"" #T; \
  };
RODENT_CONTROL_CLASSES(RODENT_CONTROL_CLASS_NAME)
#undef RODENT_CONTROL_CLASS_NAME

}  // namespace rodent
