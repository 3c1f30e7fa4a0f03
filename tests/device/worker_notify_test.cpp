// What the mouse and the receiver report by themselves, handled by the
// worker's notification poll on the emulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "worker_fixture.h"

namespace rodent {
namespace {

using test::WorkerWorld;

struct Polled {
  WorkerWorld w;
  Polled() {
    w.StartupScan();
    w.main->ClearLog();
    w.emu->ClearWrites(w.wireless, Link::kReceiver);
  }
  void Inject(std::vector<uint8_t> report) {
    w.emu->InjectInput(w.wireless, Link::kReceiver, report);
    w.main->HandleNotification();
  }
};

TEST(WorkerNotifyTest, DpiStageChangedOnTheMouse) {
  Polled p;
  p.w.main->set_device_stage_count(6);
  p.w.main->set_device_stage_index(0);
  p.w.Set(u"dpi_group3_value", 3200);
  p.Inject({0xC2, 0x31});
  EXPECT_EQ(p.w.main->device_stage_count(), 1);
  EXPECT_EQ(p.w.main->device_stage_index(), 3);
  EXPECT_EQ(p.w.Get(u"dpi_count"), 1);
  EXPECT_EQ(p.w.Get(u"dpi_index"), 3);
  EXPECT_EQ(p.w.main->Log(), (std::vector<std::string>{"SelectCount 1", "RefreshDpiStages", "SelectStage 3",
                                                        "SliderPos 64", "DpiNotice 3200"}));
  // The same report again: nothing differs, nothing is stored.
  p.w.main->ClearLog();
  p.w.Set(u"dpi_count", 5);
  p.Inject({0xC2, 0x31});
  EXPECT_TRUE(p.w.main->Log().empty());
  EXPECT_EQ(p.w.Get(u"dpi_count"), 5);
  // Only the index changes.
  p.Inject({0xC2, 0x01});
  EXPECT_EQ(p.w.main->Log().front(), "SelectStage 0");
  EXPECT_EQ(p.w.Get(u"dpi_count"), 5);
  EXPECT_EQ(p.w.Get(u"dpi_index"), 0);
}

// Reports that arrive while a write waits for its answer are read by that
// write's answer loop: they are handled after the write, in their order, as
// the poll would have handled them.
TEST(WorkerNotifyTest, NoticesReadInsideAnAnswerLoopAreHandledAfterTheCommand) {
  Polled p;
  p.w.main->set_device_stage_count(6);
  p.w.main->set_device_stage_index(0);
  p.w.Set(u"dpi_group3_value", 3200);
  p.w.emu->InjectInput(p.w.wireless, Link::kReceiver, {0xC2, 0x31});
  p.w.emu->InjectInput(p.w.wireless, Link::kReceiver, {0xC0, 0x01, 0x40, 0x00});
  EXPECT_TRUE(p.w.main->RunTask(TaskId::kWriteReportRate));
  EXPECT_EQ(p.w.main->device_stage_index(), 3);
  EXPECT_EQ(p.w.Get(u"dpi_index"), 3);
  const std::vector<std::string> log = p.w.main->Log();
  const auto stage = std::find(log.begin(), log.end(), "SelectStage 3");
  const auto battery = std::find(log.begin(), log.end(), "Battery 1 64 0");
  ASSERT_NE(stage, log.end());
  ASSERT_NE(battery, log.end());
  EXPECT_LT(stage, battery);
}

// The receiver tells of the drop while a write waits: the drop shows as one
// between two writes does, and the write's change is kept.
TEST(WorkerNotifyTest, ADropDuringAWriteIsNotLost) {
  Polled p;
  p.w.Set(u"report_rate", 0x02);
  p.w.emu->DropLinkAfterCommands(p.w.wireless, 1);
  EXPECT_FALSE(p.w.main->RunTask(TaskId::kWriteReportRate));
  EXPECT_FALSE(p.w.main->attached());
  const std::vector<std::string> log = p.w.main->Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ListState 1 1 0"), 2) << "the failure step, then the drop";
  EXPECT_EQ(std::count(log.begin(), log.end(), "ListState 1 1 1"), 0);
  for (const DeviceEntryInfo& e : p.w.dm->Entries()) {
    if (e.mode == kModeReceiver) {
      EXPECT_EQ(e.link_state, kLinkOffline);
    }
  }
  EXPECT_EQ(p.w.main->UnsentCount(1), 1);
  // Linked again: the kept write goes out with the re-read.
  p.w.emu->SetMouseOn(p.w.wireless, true);
  p.w.main->HandleNotification();
  EXPECT_EQ(p.w.emu->State(p.w.wireless).report_rate, 0x02);
  EXPECT_EQ(p.w.main->UnsentCount(1), 0);
  EXPECT_TRUE(p.w.main->attached());
}

TEST(WorkerNotifyTest, ButtonPressOnTheEmulatedMouse) {
  Polled p;
  p.w.main->set_device_stage_count(4);
  p.w.main->set_device_stage_index(1);
  p.w.emu->PressDpiButton(p.w.wireless);
  p.w.main->HandleNotification();
  EXPECT_EQ(p.w.main->device_stage_index(), 2);
  EXPECT_EQ(p.w.Get(u"dpi_index"), 2);
}

TEST(WorkerNotifyTest, ReceiverLinked) {
  Polled p;
  p.Inject({0xC0, 0x01, 0x00, 0x00});
  EXPECT_TRUE(p.w.main->attached());
  EXPECT_TRUE(p.w.main->mouse_link());  // from the re-read identity
  EXPECT_TRUE(p.w.main->Logged("CloseSubWindows"));
  EXPECT_TRUE(p.w.main->Logged("ShowDevicePages"));
  EXPECT_TRUE(p.w.main->Logged("Title 52"));
  EXPECT_TRUE(p.w.main->Logged("ListState 1 1 1"));
  EXPECT_TRUE(p.w.main->Logged("Tab 1"));
  EXPECT_TRUE(p.w.main->Logged("RefreshSettingsPage"));
  // No battery information in the report: the displays are not touched, and
  // the re-read after a link does not touch them either.
  for (const std::string& line : p.w.main->Log()) EXPECT_EQ(line.rfind("Battery", 0), std::string::npos) << line;
  // The re-read is a single identity (the type was read already).
  const std::vector<WrittenReport> sent = p.w.emu->Writes(p.w.wireless, Link::kReceiver);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data[1], 0x10);
}

TEST(WorkerNotifyTest, ReceiverDroppedWithBattery) {
  Polled p;
  p.Inject({0xC0, 0x00, 0x55, 0x01});
  EXPECT_FALSE(p.w.main->attached());
  EXPECT_FALSE(p.w.main->mouse_link());
  EXPECT_EQ(p.w.main->battery_level(), 0x55);
  EXPECT_EQ(p.w.main->battery_status(), 1);
  const std::vector<std::string> expected = {"CloseSubWindows",  "Title 50", "Tab 0", "HideDevicePages",
                                             "ListState 1 1 0",  "StopMacroRecording",
                                             "DeviceList shown", "Battery 1 85 1"};
  EXPECT_EQ(p.w.main->Log(), expected);
  // The entry is offline now; model 2 on its cable keeps the list alive.
  for (const DeviceEntryInfo& e : p.w.dm->Entries()) {
    if (e.mode == kModeReceiver) {
      EXPECT_NE(e.link_state, kLinkOnline);
    }
  }
}

TEST(WorkerNotifyTest, DroppedWithNoOtherDeviceShowsTheHint) {
  WorkerWorld w(false, false);
  w.wireless = w.emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  w.StartupScan();
  w.main->ClearLog();
  w.emu->SetMouseOn(w.wireless, false);  // the receiver reports C0 00 ...
  w.main->HandleNotification();
  EXPECT_TRUE(w.main->Logged("ShowNoDeviceHint"));
  EXPECT_FALSE(w.main->attached());
}

TEST(WorkerNotifyTest, OtherReportsAreIgnored) {
  Polled p;
  p.Inject({0xC1, 0x01, 0x55, 0x01});
  p.Inject({0x00, 0x00, 0x00});
  p.w.main->HandleNotification();  // nothing pending: a time-out
  EXPECT_TRUE(p.w.main->Log().empty());
  EXPECT_TRUE(p.w.main->attached());
}

TEST(WorkerNotifyTest, TwoReceiversWithNoneSelected) {
  WorkerWorld w(false, false);
  MouseModel other = ProWirelessModel();
  other.receiver_pid = 0x5A02;
  const int first = w.emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  const int second = w.emu->AddModel(other, {.cable = false, .receiver = true});
  w.StartupScan();
  w.dm->SetSelectedType(0);  // no device selected
  ASSERT_EQ(w.dm->GetSelectedHandle(), nullptr);
  w.main->ClearLog();
  w.emu->InjectInput(second, Link::kReceiver, {0xC0, 0x00, 0x40, 0x02});
  w.emu->InjectInput(first, Link::kReceiver, {0xC0, 0x00, 0x30, 0x01});
  // The first receiver that delivers decides; the second is read next turn.
  w.main->HandleNotification();
  EXPECT_EQ(w.main->battery_level(), 0x30);
  w.main->HandleNotification();
  EXPECT_EQ(w.main->battery_level(), 0x40);
  EXPECT_EQ(w.main->CountOf("HideDevicePages"), 2);
}

// A mouse switched on behind its receiver after start-up is selected, its
// settings file opened and read as at start-up, and writes then reach it.
TEST(WorkerNotifyTest, MouseLinkedAfterStartUpIsSelectedAndRead) {
  WorkerWorld w(false, false);
  w.wireless = w.emu->AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  w.StartupScan();
  ASSERT_EQ(w.main->current_type(), 0);
  ASSERT_FALSE(w.main->WasRead(1));
  w.main->ClearLog();

  w.emu->SetMouseOn(w.wireless, true);  // C0 01
  w.main->HandleNotification();
  EXPECT_EQ(w.main->current_type(), 1);
  EXPECT_EQ(w.dm->SelectedType(), 1);
  EXPECT_TRUE(w.main->Logged("LoadDeviceDescription 1"));
  EXPECT_TRUE(w.main->Logged("ListState 1 1 1"));
  EXPECT_TRUE(w.main->Logged("RefreshProfileSelector"));
  EXPECT_TRUE(w.main->WasRead(1));
  EXPECT_EQ(w.Get(u"dpi_group0_value"), 400);  // copied from the mouse

  w.Set(u"report_rate", 0x02);
  w.emu->ClearWrites(w.wireless, Link::kReceiver);
  EXPECT_TRUE(w.main->RunTask(TaskId::kWriteReportRate));
  EXPECT_EQ(w.emu->State(w.wireless).report_rate, 0x02);
}

}  // namespace
}  // namespace rodent
