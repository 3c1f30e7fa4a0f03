#pragma once
// A device manager over the emulated mice, on a fake clock, with the support
// table of the shipped models.
#include <memory>

#include "device/device_manager.h"
#include "emulator/emulator.h"
#include "platform/app_settings.h"

namespace rodent::test {

inline void AddShippedModels(DeviceManager& dm) {
  dm.AddSupportRow(0x1209, 0x5A01, u"", 1, kModeCable, u"RPW1");
  dm.AddSupportRow(0x1209, 0x5A02, u"", 1, kModeReceiver, u"RPW1");
  dm.AddSupportRow(0x1209, 0x5A03, u"", 2, kModeCable, u"RS8K");
}

struct EmulatedDevices {
  FakeClock clock;
  Emulator emu{clock};
  MemorySettings settings;
  DeviceManager dm{emu.Backend(), clock, settings};

  EmulatedDevices() { AddShippedModels(dm); }

  // Scans and selects `type` as the main window does after a scan.
  void ScanAndSelect(int type) {
    dm.Rescan();
    dm.SetSelectedType(type);
  }
};

}  // namespace rodent::test
