#pragma once
// The device worker's model for programs without a window (rodentctl, the
// benchmarks): every display hook does nothing. The program still says how a
// model's description and defaults are loaded.
#include <string>

#include "device/device_main_def.h"

namespace rodent {

class WindowlessMainDef : public DeviceMainDef {
 public:
  using DeviceMainDef::DeviceMainDef;

 protected:
  void RefreshProfileSelector() override {}
  void RefreshKeyPage() override {}
  void RefreshMacroList() override {}
  void RefreshDpiPage() override {}
  void RefreshLightPage() override {}
  void RefreshSettingsPage() override {}
  void RefreshDpiStages() override {}
  void CreateDefaultLights(int) override {}
  void CloseSubWindows() override {}
  void StopMacroRecording() override {}
  void ShowDevicePages() override {}
  void HideDevicePages() override {}
  void SetDeviceListVisible(bool) override {}
  void ShowNoDeviceHint() override {}
  void ShowDpiNotice(int) override {}
  void ShowFirmwareVersion(const std::u16string&, const std::u16string&) override {}
  void MacroUploadRefused(int, int, int) override {}
};

}  // namespace rodent
