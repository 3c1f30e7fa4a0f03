// What the window tells about the mice: versions, battery and what to check
// when none is found.
#include <gtest/gtest.h>

#include "common/text.h"
#include "common/texts.h"
#include "pages/device_page.h"
#include "pages/home_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"

using namespace rodent;
using rodent::test::ShellFixture;

namespace {

DeviceCardList::Device Card(DeviceCardList& list, int type) {
  DeviceCardList::Device d;
  EXPECT_TRUE(list.GetDevice(type, &d)) << "no card for model " << type;
  return d;
}

}  // namespace

TEST_F(ShellFixture, VersionsAreTheMiceOwnAndTheReceiverRowOnlyWithAReceiver) {
  StartWith(DefaultMice);
  // Behind its receiver the interface's release (1.00) is the receiver's: the
  // card shows what the mouse answered (firmware 1.05).
  EXPECT_EQ(Card(list(), 1).release, 0x0105);
  // On its cable the interface is the mouse's own.
  EXPECT_EQ(Card(list(), 2).release, 0x0134);
  // The selected model (behind the receiver) on the device page.
  auto title = [&](DeviceId id) { return Title(static_cast<int>(id)); };
  auto shown = [&](DeviceId id) { return window().FindControl(static_cast<int>(id))->IsVisible(); };
  auto has = [](const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
  };
  EXPECT_TRUE(has(title(DeviceId::kFirmwareVersion), u"1.05")) << ToUtf8(title(DeviceId::kFirmwareVersion));
  EXPECT_TRUE(has(title(DeviceId::kReceiverVersion), u"1.00")) << ToUtf8(title(DeviceId::kReceiverVersion));
  EXPECT_TRUE(shown(DeviceId::kReceiverLabel));
  EXPECT_TRUE(shown(DeviceId::kReceiverVersion));
  // No update state is claimed before one was checked.
  EXPECT_NE(title(DeviceId::kFirmwareVersion), LanText(text::kNoNewVersion));

  // The cable-only model: no receiver row, no battery.
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 1));
  ASSERT_TRUE(WaitFor([&] { return window().current_type() == 2 && has(title(DeviceId::kFirmwareVersion), u"1.34"); }));
  EXPECT_FALSE(shown(DeviceId::kReceiverLabel));
  EXPECT_FALSE(shown(DeviceId::kReceiverVersion));
  EXPECT_FALSE(shown(DeviceId::kReceiverUpdate));
  EXPECT_FALSE(window().frame().battery()->IsVisible());
  EXPECT_EQ(Card(list(), 2).battery_level, 0);
  // Back to the wireless model: its battery shows again.
  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 0));
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));
  ASSERT_TRUE(WaitFor([&] { return window().current_type() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return window().frame().battery()->IsVisible(); }));
}

TEST_F(ShellFixture, AMouseAwayFromItsReceiverShowsNoVersionRatherThanTheReceivers) {
  StartWith([](Emulator& e) { e.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false}); });
  EXPECT_EQ(Card(list(), 1).release, 0);
  // Nor is the receiver's version passed off as the mouse's on the device page.
  EXPECT_EQ(Title(static_cast<int>(DeviceId::kFirmwareVersion)).find(u"1.00"), std::u16string::npos);
}

TEST_F(ShellFixture, NoMouseSaysWhatToCheck) {
  StartWith([](Emulator&) {});
  EXPECT_FALSE(list().IsVisible());
  // Plugged in and switched on, rodentctl diagnose, the udev rule.
  for (int i = 0; i < 3; ++i) {
    const int id = static_cast<int>(HomeId::kNoDeviceCheck) + i;
    ASSERT_NE(window().FindControl(id), nullptr);
    EXPECT_TRUE(window().FindControl(id)->IsVisible()) << id;
    EXPECT_EQ(Title(id), LanText(TextAt(text::kNoDeviceCheck, i)));
  }
  EXPECT_NE(Title(static_cast<int>(HomeId::kNoDeviceCheck) + 1).find(u"rodentctl diagnose"), std::u16string::npos);
  EXPECT_NE(Title(static_cast<int>(HomeId::kNoDeviceCheck) + 2).find(u"udev"), std::u16string::npos);
}
