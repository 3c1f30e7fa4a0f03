// What the window tells about the mice: versions, battery and what to check
// when none is found.
#include <gtest/gtest.h>

#include <functional>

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

// The start-up scan of a mouse that does not answer takes seconds (each
// identity is asked twice per scan): meanwhile the home page says that it
// looks for mice instead of showing every card as unconnected, and after the
// scan it shows what was found.
TEST_F(ShellFixture, WhileTheStartUpScanRunsTheHomePageSaysItLooksForMice) {
  auto hint = [&] { return Title(static_cast<int>(HomeId::kNoDeviceHint)); };
  auto shown = [&](HomeId id, int offset = 0) { return window().FindControl(static_cast<int>(id) + offset)->IsVisible(); };
  struct Case {
    const char* what;
    std::function<void(Emulator&)> mice;
    bool cards;  // after the scan: the cards, or the no-device hint with what to check
  } cases[] = {
      {"a mouse away from its receiver",
       [](Emulator& e) { e.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false}); },
       false},
      {"both mice answering", DefaultMice, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wait_for_start_ = false;
    StartWith(c.mice);
    // The UI loop has not run yet: whatever the worker found is not shown.
    EXPECT_EQ(hint(), LanText(text::kLookingForMice));
    EXPECT_TRUE(shown(HomeId::kNoDeviceHint));
    EXPECT_FALSE(list().IsVisible());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(shown(HomeId::kNoDeviceCheck, i)) << i;
    // A language change meanwhile keeps saying it, in the new language.
    window().ChangeLanguage(2052);
    EXPECT_EQ(hint(), LanText(text::kLookingForMice));
    EXPECT_NE(hint().find(u"鼠标"), std::u16string::npos) << ToUtf8(hint());
    window().ChangeLanguage(1033);

    ASSERT_TRUE(WaitWorkerIdle(1));
    Pump();
    EXPECT_EQ(list().IsVisible(), c.cards);
    EXPECT_EQ(shown(HomeId::kNoDeviceHint), !c.cards);
    EXPECT_EQ(hint(), LanText(text::kNoDevice));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown(HomeId::kNoDeviceCheck, i), !c.cards) << i;
    session_.reset();
  }
}

// The receiver's version line is set from what the worker read, but its
// label follows the language like every other text.
TEST_F(ShellFixture, TheReceiverVersionLineFollowsTheLanguage) {
  StartWith(DefaultMice, 1033);
  const int line = static_cast<int>(DeviceId::kReceiverVersion);
  EXPECT_EQ(ToUtf8(Title(line)), "Receiver firmware: 1.00");
  window().ChangeLanguage(2052);
  EXPECT_EQ(Title(line), LanText(text::kReceiverFirmware) + u": 1.00");
  EXPECT_EQ(Title(line).find(u"Receiver"), std::u16string::npos) << ToUtf8(Title(line));
  window().ChangeLanguage(1033);
  EXPECT_EQ(ToUtf8(Title(line)), "Receiver firmware: 1.00");
}
