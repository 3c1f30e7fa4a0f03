// The window shows what the mice hold, whatever the order of events: picking
// a model selects it everywhere, a mouse that links behind its receiver after
// the cable model went is shown as what it is, a drop during a write is not
// lost, a write the mouse did not take never makes it look reachable and is
// sent when it answers again, and every receiver is watched.
#include <gtest/gtest.h>

#include "connection_fixture.h"

namespace rodent::test {
namespace {

using ConnectionTruthTest = ConnectionFixture;

// The Pro Wireless (sensor 0x11, 125..1000 Hz) is read at start-up; the Swift
// 8K (sensor 0x95, up to 8000 Hz) is picked on the home page.
TEST_F(ConnectionTruthTest, PickingAModelSelectsItsSensorRatesAndSettingsEverywhere) {
  StartWith(DefaultMice);
  ASSERT_EQ(window().current_type(), kWirelessType);
  ASSERT_EQ(Slider().GetMaxProgress(), 232);

  ASSERT_TRUE(Pick(kCabledType));
  ASSERT_TRUE(WaitFor([&] { return window().current_type() == kCabledType && WorkerIdle(); }));
  Pump();
  EXPECT_EQ(window().worker().sensor_code(), 0x95);
  EXPECT_EQ(Slider().GetMaxProgress(), 520);
  EXPECT_EQ(Slider().GetMinProgress(), 2);
  EXPECT_EQ(Slider().GetMaxText(), u"26000");
  EXPECT_EQ(Slider().GetStepText(), u"100");
  EXPECT_EQ(Rates().GetItemCount(), 7);
  // Read once: its own settings file holds what the mouse holds.
  EXPECT_TRUE(window().WasRead(kCabledType));
  EXPECT_EQ(Stored(kCabledType, u"report_rate"), ToU16(emulator_->State(kCabled).report_rate));
  EXPECT_EQ(Stored(kCabledType, u"dpi_count"), ToU16(emulator_->State(kCabled).dpi_count));

  // A stage typed on the DPI page reaches the mouse in its sensor's encoding
  // (800 DPI is raw 15 for sensor 0x95; the other sensor's would be 16).
  const uint16_t wireless_stage = emulator_->State(kWireless).dpi_x[2];
  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 2));
  Pump();
  ASSERT_TRUE(user_->EditDpiStage(window(), DpiId::kStages, 2, u"800"));
  ASSERT_TRUE(WaitFor([&] { return emulator_->State(kCabled).dpi_x[2] == 15 && WorkerIdle(); }));
  EXPECT_EQ(emulator_->State(kWireless).dpi_x[2], wireless_stage);

  // And back: the wireless model's sensor and its four rates again.
  ASSERT_TRUE(Pick(kWirelessType));
  ASSERT_TRUE(WaitFor([&] { return window().current_type() == kWirelessType && WorkerIdle(); }));
  Pump();
  EXPECT_EQ(window().worker().sensor_code(), 0x11);
  EXPECT_EQ(Slider().GetMaxProgress(), 232);
  EXPECT_EQ(Slider().GetMaxText(), u"24000");
  EXPECT_EQ(Rates().GetItemCount(), 4);
}

// The cable model is pulled while the wireless mouse is off behind its
// receiver; then the wireless mouse is switched on.
TEST_F(ConnectionTruthTest, AMouseThatLinksAfterTheCableModelWentIsShownAsItself) {
  StartWith([](Emulator& e) {
    e.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
    e.AddModel(Swift8kModel(), {.cable = true});
  });
  ASSERT_EQ(window().current_type(), kCabledType);
  emulator_->Plug(kCabled, Link::kCable, false);
  window().QueueTask(TaskId::kReadAfterRemoval);  // what the removal of its interface queues
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TitleIs(text::kNoDevice));

  emulator_->SetMouseOn(kWireless, true);
  ASSERT_TRUE(WaitFor([&] { return window().current_type() == kWirelessType && window().WasRead(kWirelessType); }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TitleIs(text::kReceiver)) << ToUtf8(DeviceTitle());
  EXPECT_EQ(Card(kWirelessType).state, 1);
  EXPECT_EQ(Card(kWirelessType).mode, 1);
  EXPECT_EQ(list().GetSelectDevice(), kWirelessType);
  EXPECT_EQ(Slider().GetMaxProgress(), 232);  // its own sensor
  // Its own settings file takes a change, and the change reaches it.
  StoreAndWrite(u"report_rate", 0x02, TaskId::kWriteReportRate);
  EXPECT_TRUE(WaitFor([&] { return emulator_->State(kWireless).report_rate == 0x02 && WorkerIdle(); }));
  EXPECT_EQ(Stored(kWirelessType, u"report_rate"), u"2");
  EXPECT_EQ(window().counters().failed_writes.load(), 0u);
}

// The receiver tells of the drop while the window waits for the answer to a
// write: the drop shows, as one between two writes does, and the change is
// kept and shown as not sent.
TEST_F(ConnectionTruthTest, ADropDuringAWriteShowsTheDrop) {
  StartWith(DefaultMice);
  ASSERT_TRUE(TitleIs(text::kReceiver));
  const uint8_t rate = emulator_->State(kWireless).report_rate;
  emulator_->DropLinkAfterCommands(kWireless, 1);
  StoreAndWrite(u"report_rate", 0x02, TaskId::kWriteReportRate);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(emulator_->Linked(kWireless));
  EXPECT_EQ(emulator_->State(kWireless).report_rate, rate);
  EXPECT_FALSE(window().attached());
  EXPECT_EQ(Card(kWirelessType).state, 0);
  EXPECT_TRUE(TitleIs(text::kNoDevice)) << ToUtf8(DeviceTitle());
  EXPECT_EQ(window().current_tab(), MainFrame::kTabHome);  // the device pages are hidden
  EXPECT_TRUE(window().HasUnsentChanges());
  EXPECT_TRUE(TitleSaysNotSent()) << ToUtf8(DeviceTitle());
  // The change waits in the settings and reaches the mouse when it links again.
  emulator_->SetMouseOn(kWireless, true);
  ASSERT_TRUE(WaitFor([&] { return emulator_->State(kWireless).report_rate == 0x02 && WorkerIdle(); }));
  Pump();
  EXPECT_TRUE(TitleIs(text::kReceiver));
  EXPECT_FALSE(window().HasUnsentChanges());
  EXPECT_FALSE(TitleSaysNotSent());
}

// A write that the receiver answers with "not linked", or that gets no answer
// at all, leaves the mouse shown as not reachable and the user told that the
// change was kept; once the mouse answers again (the user picks it) the change
// reaches it.
TEST_F(ConnectionTruthTest, AWriteTheMouseDidNotTakeNeverMakesItLookReachable) {
  struct Case {
    const char* name;
    FaultPlan faults;
  };
  const Case cases[] = {
      {"not linked", {.status_answers = -1, .status = 0x03}},
      {"no answer", {.drop_answers = -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(DefaultMice);
    ASSERT_EQ(window().current_type(), kWirelessType);
    emulator_->SetFaults(kWireless, Link::kReceiver, c.faults);
    StoreAndWrite(u"report_rate", 0x02, TaskId::kWriteReportRate);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(window().attached());
    EXPECT_EQ(Card(kWirelessType).state, 0);
    EXPECT_TRUE(TitleIs(text::kNoDevice)) << ToUtf8(DeviceTitle());
    EXPECT_TRUE(TitleSaysNotSent());
    const std::vector<std::u16string> told = backend_->Notifications();
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find(LanText(text::kChangesKept)), std::u16string::npos);
    // Later writes wait too, in their order, without a word to a mouse that is away.
    const size_t writes = emulator_->Writes(kWireless, Link::kReceiver).size();
    StoreAndWrite(u"liftoff_height", 2, TaskId::kWriteSensorParameters);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(emulator_->Writes(kWireless, Link::kReceiver).size(), writes);

    emulator_->SetFaults(kWireless, Link::kReceiver, {});
    ASSERT_TRUE(Pick(kWirelessType));
    ASSERT_TRUE(WaitFor([&] { return emulator_->State(kWireless).report_rate == 0x02 && WorkerIdle(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(emulator_->State(kWireless).liftoff, 2);
    EXPECT_TRUE(window().attached());
    EXPECT_EQ(Card(kWirelessType).state, 1);
    EXPECT_TRUE(TitleIs(text::kReceiver)) << ToUtf8(DeviceTitle());
    EXPECT_FALSE(TitleSaysNotSent());
    TearDown();
  }
}

// A change kept while the mouse was away reaches it before the first read
// after the link can replace the change in the settings with the mouse's
// old value (here a read that copies everything, as after a factory reset
// request).
TEST_F(ConnectionTruthTest, AKeptChangeReachesTheMouseBeforeTheReadCanUndoIt) {
  StartWith(DefaultMice);
  emulator_->SetMouseOn(kWireless, false);
  ASSERT_TRUE(WaitFor([&] { return !window().attached() && WorkerIdle(); }));
  const uint8_t rate = emulator_->State(kWireless).report_rate;
  ASSERT_NE(rate, 0x08);
  StoreAndWrite(u"report_rate", 0x08, TaskId::kWriteReportRate);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(emulator_->State(kWireless).report_rate, rate);
  EXPECT_TRUE(window().HasUnsentChanges());
  window().worker().ClearReadOnce();

  emulator_->SetMouseOn(kWireless, true);
  ASSERT_TRUE(WaitFor([&] { return window().WasRead(kWirelessType) && WorkerIdle(); }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(emulator_->State(kWireless).report_rate, 0x08);
  EXPECT_EQ(Stored(kWirelessType, u"report_rate"), u"8");
  EXPECT_FALSE(window().HasUnsentChanges());
}

// The cable model is selected; the wireless mouse, off at start-up, is
// switched on behind its receiver: its card comes online at once and it can
// be picked, without the receiver being plugged in again.
TEST_F(ConnectionTruthTest, EveryReceiverIsWatchedWhicheverModelIsSelected) {
  StartWith([](Emulator& e) {
    e.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
    e.AddModel(Swift8kModel(), {.cable = true});
  });
  ASSERT_EQ(window().current_type(), kCabledType);
  EXPECT_EQ(Card(kWirelessType).state, 0);

  emulator_->SetMouseOn(kWireless, true);
  ASSERT_TRUE(WaitFor([&] { return Card(kWirelessType).state == 1; }));
  ASSERT_TRUE(Settle());
  // The selected model stays the selected one.
  EXPECT_EQ(window().current_type(), kCabledType);
  EXPECT_TRUE(TitleIs(text::kCable));

  ASSERT_TRUE(Pick(kWirelessType));
  ASSERT_TRUE(WaitFor([&] { return window().current_type() == kWirelessType && window().WasRead(kWirelessType); }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TitleIs(text::kReceiver));
  EXPECT_EQ(window().worker().sensor_code(), 0x11);

  // And off again: its card only, while the cable model is there.
  ASSERT_TRUE(Pick(kCabledType));
  ASSERT_TRUE(Settle());
  emulator_->SetMouseOn(kWireless, false);
  ASSERT_TRUE(WaitFor([&] { return Card(kWirelessType).state == 0; }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(TitleIs(text::kCable));
  EXPECT_TRUE(window().attached());
}

}  // namespace
}  // namespace rodent::test
