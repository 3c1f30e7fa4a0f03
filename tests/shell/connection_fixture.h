#pragma once
// The window against the two emulated models (the wireless one behind its
// receiver, the cable one), with what a test needs to compare the window's
// connection state with the emulator's: cards, the device title, the DPI
// page's range and rates, and each model's settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_events.h"
#include "device/device_worker.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"
#include "store/settings_db.h"

namespace rodent::test {

inline constexpr int kWireless = 0;  // emulated mouse 0: type 1, receiver (and a cable it may be given)
inline constexpr int kCabled = 1;    // emulated mouse 1: type 2, cable only
inline constexpr int kWirelessType = 1;
inline constexpr int kCabledType = 2;

class ConnectionFixture : public ShellFixture {
 protected:
  static int TypeOf(int mouse) { return mouse == kWireless ? kWirelessType : kCabledType; }
  static const char16_t* AttrOf(int type) {
    return type == kWirelessType ? u"rodent_pro_wireless" : u"rodent_swift_8k";
  }

  // The card of `type` on the home page (state 0 when it has none).
  DeviceCardList::Device Card(int type) {
    DeviceCardList::Device d;
    list().GetDevice(type, &d);
    return d;
  }
  int CardIndex(int type) {
    const std::vector<DeviceCardList::Device> all = list().GetDevices();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].type == type) return static_cast<int>(i);
    }
    return -1;
  }
  // Picks the card of `type` on the home page as the user does.
  bool Pick(int type) {
    if (window().current_tab() != MainFrame::kTabHome) {
      if (!user_->Select(window(), FrameId::kTabs, 0)) return false;
      Pump();
    }
    return user_->Select(window(), HomeId::kDeviceList, CardIndex(type));
  }
  std::u16string DeviceTitle() { return window().frame().status_line()->GetTitle(); }
  bool TitleIs(TextId id) {
    const std::u16string t = DeviceTitle();
    return t.compare(0, LanText(id).size(), LanText(id)) == 0;
  }
  bool TitleSaysNotSent() { return DeviceTitle().find(LanText(text::kChangesNotSent)) != std::u16string::npos; }

  // What the settings file of `type` holds for its current profile.
  std::u16string Stored(int type, const char16_t* key) {
    SettingsDb db;
    std::u16string value;
    if (!db.OpenForDevice(root_ + "data/", AttrOf(type))) return u"<no file>";
    int profile = 0;
    if (type == window().current_type()) profile = window().current_profile();
    if (profile <= 0) profile = db.GetActiveProfile();
    if (!db.GetConfigValue(profile, key, value)) return u"<none>";
    return value;
  }
  // Stores `value` the way rodentctl does and queues the write.
  void StoreAndWrite(const char16_t* key, int value, TaskId task) {
    SettingsDb db;
    ASSERT_TRUE(db.OpenForDevice(root_ + "data/", AttrOf(window().current_type())));
    ASSERT_TRUE(db.SetConfigValue(window().current_profile(), key, ToU16(value)));
    window().QueueTask(task);
  }

  DPISlider& Slider() { return *window().FindControlAs<DPISlider>(DpiId::kSlider); }
  ReportRateSelector& Rates() { return *window().FindControlAs<ReportRateSelector>(DpiId::kRate); }

  // Until the worker has nothing left and the UI has taken what it said.
  bool Settle() {
    const bool idle = WaitFor([&] { return WorkerIdle(); });
    Pump();
    return idle && WaitFor([&] { return WorkerIdle(); });
  }
};

}  // namespace rodent::test
