// Scanning and reading the mouse through the worker's tasks, on the emulator
// with a fake clock: the read sequence and what it stores, the identity
// attempts and their pause, the failure step, the read-once set.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "worker_fixture.h"

namespace rodent {
namespace {

using test::TestWorker;
using test::WorkerWorld;

// The command codes written to a connection, in order.
std::vector<int> Commands(const std::vector<WrittenReport>& writes) {
  std::vector<int> codes;
  for (const WrittenReport& w : writes) codes.push_back(w.data.size() > 1 ? w.data[1] : -1);
  return codes;
}

const std::vector<int> kFullRead = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

TEST(WorkerReadTest, StartupScanReadsTheReceiverMouse) {
  WorkerWorld w;
  w.emu->ClearWrites(w.wireless, Link::kReceiver);
  w.StartupScan();
  TestWorker& m = *w.main;

  // The device list chose the first listed device: model 1 behind its receiver.
  EXPECT_EQ(m.current_type(), 1);
  EXPECT_EQ(w.settings.ReadInt("DeviceType"), 1);
  EXPECT_TRUE(m.has_devices());
  EXPECT_TRUE(m.attached());
  EXPECT_TRUE(m.mouse_link());
  EXPECT_TRUE(m.Logged("Title 52"));
  EXPECT_TRUE(m.Logged("ShowDevicePages"));
  EXPECT_TRUE(m.Logged("ListState 1 1 1"));
  EXPECT_TRUE(m.Logged("ListState 2 0 1"));
  EXPECT_TRUE(m.Logged("LoadDeviceDescription 1"));

  // Identity, then every settings read, then the firmware version.
  std::vector<int> expected = kFullRead;
  expected.push_back(0x20);
  std::vector<int> sent = Commands(w.emu->Writes(w.wireless, Link::kReceiver));
  // The two scans identify the mouse first.
  ASSERT_GE(sent.size(), expected.size());
  sent.erase(sent.begin(), sent.end() - static_cast<long>(expected.size()));
  EXPECT_EQ(sent, expected);
  // Nothing goes to the receiver-less cable mouse beyond its identity.
  for (int code : Commands(w.emu->Writes(w.swift, Link::kCable))) EXPECT_EQ(code, 0x10);

  // Identity values.
  EXPECT_EQ(m.sensor_code(), 0x11);
  EXPECT_EQ(m.max_dpi(), 24000);
  EXPECT_EQ(m.dpi_step(), 50);
  EXPECT_EQ(m.rate_class(), 5);
  EXPECT_TRUE(m.Logged("SliderRange 0 232 24000 50"));
  EXPECT_TRUE(m.Logged("Battery 1 100 0"));
  EXPECT_EQ(m.firmware_version(), u"105");
  EXPECT_TRUE(m.Logged("Firmware #551: 1.05 | #580"));
  EXPECT_TRUE(m.WasRead(1));

  // Stored settings: the emulated mouse's defaults.
  EXPECT_EQ(w.Get(u"report_rate"), 0x01);
  EXPECT_EQ(w.Get(u"report_rate_wireless"), 0x01);
  EXPECT_EQ(w.Get(u"dpi_count"), 4);
  EXPECT_EQ(w.Get(u"dpi_flag"), 4);
  EXPECT_EQ(w.Get(u"dpi_index"), 1);
  const int dpi[] = {400, 800, 1600, 3200, 6400, 10000};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(w.Get((u"dpi_group" + ToU16(k) + u"_value").c_str()), dpi[k]) << k;
  }
  // Pages refreshed before and after the read, then the firmware check.
  EXPECT_EQ(m.CountOf("RefreshKeyPage"), 2);
  EXPECT_EQ(m.CountOf("RefreshLightPage"), 2);
  EXPECT_EQ(m.CountOf("RefreshSettingsPage"), 1);
  EXPECT_TRUE(m.Logged("FirmwareUpdateCheck"));
}

TEST(WorkerReadTest, CableMouseReadWithoutFirmwareVersion) {
  WorkerWorld w;
  w.settings.WriteInt("DeviceType", 2);
  w.emu->ClearWrites(w.swift, Link::kCable);
  w.StartupScan();
  EXPECT_EQ(w.main->current_type(), 2);
  EXPECT_TRUE(w.main->Logged("Title 51"));
  EXPECT_EQ(w.main->rate_class(), 7);
  EXPECT_TRUE(w.main->Logged("SliderRange 2 520 26000 100"));
  std::vector<int> sent = Commands(w.emu->Writes(w.swift, Link::kCable));
  sent.erase(sent.begin(), sent.end() - static_cast<long>(kFullRead.size()));
  EXPECT_EQ(sent, kFullRead);
  EXPECT_EQ(w.main->firmware_version(), u"");
  const int dpi[] = {400, 800, 1600, 3200, 6400, 12800};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(w.Get((u"dpi_group" + ToU16(k) + u"_value").c_str()), dpi[k]) << k;
  }
}

TEST(WorkerReadTest, DecodesStagesAndFirmwareText) {
  struct Case {
    const char* name;
    std::array<uint16_t, 6> raw;
    uint8_t count, index;
    std::array<uint8_t, 2> firmware;
    std::array<int, 6> stored;  // -1: not stored (keeps the default)
    const char* version;
    const char* shown;
  };
  const Case cases[] = {
      {"0x11 boundaries", {199, 200, 220, 221, 30, 0}, 3, 2, {0x01, 0x05},
       {9950, 10000, 12000, 13000, 1500, -1}, "105", "1.05"},
      {"middle digit dropped", {8, 16, 32, 64, 128, 200}, 6, 0, {0x12, 0x34},
       {400, 800, 1600, 3200, 6400, 10000}, "1234", "1.34"},
  };
  for (const Case& c : cases) {
    WorkerWorld w(false, false);
    MouseModel model = ProWirelessModel();
    model.default_dpi_raw = c.raw;
    model.default_dpi_count = c.count;
    model.default_dpi_index = c.index;
    model.firmware = c.firmware;
    w.wireless = w.emu->AddModel(model, {.cable = false, .receiver = true});
    const int before = w.Get(u"dpi_group5_value");
    w.StartupScan();
    EXPECT_EQ(w.Get(u"dpi_count"), c.count) << c.name;
    EXPECT_EQ(w.Get(u"dpi_index"), c.index) << c.name;
    for (int k = 0; k < 6; ++k) {
      const int expected = c.stored[k] < 0 ? before : c.stored[k];
      EXPECT_EQ(w.Get((u"dpi_group" + ToU16(k) + u"_value").c_str()), expected) << c.name << " " << k;
    }
    EXPECT_EQ(ToUtf8(w.main->firmware_version()), c.version) << c.name;
    EXPECT_TRUE(w.main->Logged(std::string("Firmware #551: ") + c.shown + " | #580")) << c.name;
  }
}

TEST(WorkerReadTest, StoresEverySettingTheMouseHolds) {
  WorkerWorld w;
  w.Scan();
  // Settings the user made on the mouse before (sent by another program).
  w.dm->SetSelectedType(1);
  auto send = [&](uint8_t code, std::vector<uint8_t> payload, TransferLength len) {
    CommandReport r = CommandReport::ForWrite(code, payload);
    ASSERT_TRUE(w.dm->SendCommand(r, len)) << int(code);
  };
  send(0x02, {0x04}, TransferLength::kLong);
  send(0x04, {0xCC, 0xBB, 0xAA, 1, 2, 3}, TransferLength::kLong);
  send(0x06, {2, 1, 0}, TransferLength::kLong);
  send(0x07, {36, 1, 1, 12}, TransferLength::kLong);
  // A light row for mode 3 so that its brightness and speed can be stored.
  LightSetting row;
  row.profile = w.main->current_profile();
  row.mode = 3;
  ASSERT_GT(w.db.InsertLight(row), 0);
  CommandReport light = CommandReport::ForWrite(0x05, std::vector<uint8_t>{3, 0x5A, 1, 2, 3});
  light.set_length(0x05);
  ASSERT_TRUE(w.dm->SendCommand(light, TransferLength::kLong));
  CommandReport select = CommandReport::ForWrite(0x0E, std::vector<uint8_t>{0x5A});
  select.set_length(3);
  ASSERT_TRUE(w.dm->SendCommand(select, TransferLength::kShort));

  ASSERT_TRUE(w.main->ReadDeviceConfiguration());
  EXPECT_EQ(w.Get(u"report_rate"), 0x04);
  EXPECT_EQ(w.Get(u"dpi_group0_rgb"), 0xAABBCC);
  EXPECT_EQ(w.Get(u"dpi_group1_rgb"), 0x030201);
  EXPECT_EQ(w.Get(u"liftoff_height"), 2);
  EXPECT_EQ(w.Get(u"sensor_flag"), 8);
  EXPECT_EQ(w.Get(u"sleep_light"), 36);
  EXPECT_EQ(w.Get(u"move_wakeup"), 1);
  EXPECT_EQ(w.Get(u"move_closelight"), 1);
  EXPECT_EQ(w.Get(u"button_respondtime"), 12);
  EXPECT_EQ(w.db.GetActiveLightMode(w.main->current_profile()), 3);
  LightSetting stored;
  ASSERT_TRUE(w.db.GetLight(w.main->current_profile(), 3, stored));
  EXPECT_EQ(stored.brightness, 5);
  EXPECT_EQ(stored.speed, 0xA);
}

TEST(WorkerReadTest, IdentityAttemptsAndPause) {
  struct Case {
    int failing_writes;
    int identity_writes;
    bool result;
  };
  const Case cases[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 3, false}};
  for (const Case& c : cases) {
    WorkerWorld w;
    w.Scan();
    w.main->ClearLog();
    w.emu->ClearWrites(w.wireless, Link::kReceiver);
    FaultPlan faults;
    faults.fail_writes = c.failing_writes;
    w.emu->SetFaults(w.wireless, Link::kReceiver, faults);
    EXPECT_EQ(w.main->ReadDeviceConfiguration(), c.result) << c.failing_writes;

    const std::vector<WrittenReport> writes = w.emu->Writes(w.wireless, Link::kReceiver);
    std::vector<int64_t> identity_times;
    for (const WrittenReport& wr : writes) {
      if (wr.data[1] == 0x10) identity_times.push_back(wr.time_ms);
    }
    ASSERT_EQ(static_cast<int>(identity_times.size()), c.identity_writes) << c.failing_writes;
    if (c.failing_writes >= 1) {
      // The pause follows the second attempt, whether it succeeded or not.
      const int64_t after_second = c.result && c.failing_writes == 1
                                       ? writes[2].time_ms  // the 0x11 after identity
                                       : identity_times[2];
      EXPECT_GE(after_second - identity_times[1], 1000) << c.failing_writes;
    }
    if (!c.result) {
      EXPECT_FALSE(w.main->mouse_link());
      // The failure step for a receiver: its mouse shown as not reachable.
      EXPECT_TRUE(w.main->Logged("CloseSubWindows"));
      EXPECT_TRUE(w.main->Logged("ListState 1 1 0"));
      EXPECT_FALSE(w.main->Logged("ListState 1 1 1"));
      EXPECT_FALSE(w.main->WasRead(1));
    }
  }
}

TEST(WorkerReadTest, UnlinkedMouseRunsTheFailureStep) {
  WorkerWorld w(false, false);
  w.wireless = w.emu->AddModel(ProWirelessModel(),
                               {.cable = false, .receiver = true, .identity_when_unlinked = true});
  w.Scan();
  w.emu->SetMouseOn(w.wireless, false);
  w.main->ClearLog();
  w.emu->ClearWrites(w.wireless, Link::kReceiver);
  EXPECT_FALSE(w.main->ReadDeviceConfiguration());
  EXPECT_FALSE(w.main->mouse_link());
  EXPECT_TRUE(w.main->Logged("ListState 1 1 0"));
  EXPECT_TRUE(w.main->Logged("Title 50"));
  // Only the identity went out; nothing was copied.
  EXPECT_EQ(Commands(w.emu->Writes(w.wireless, Link::kReceiver)), std::vector<int>{0x10});
  EXPECT_FALSE(w.main->WasRead(1));
}

// The failure step never shows a mouse as online: on its cable or behind its
// receiver it is shown as not reachable (once per turn), and nothing is shown
// for a model that is not attached at all.
TEST(WorkerReadTest, FailureStepShowsTheMouseAsNotReachable) {
  struct Case {
    int type;
    std::string card;
  };
  for (const Case& c : {Case{2, "ListState 2 0 0"}, Case{1, "ListState 1 1 0"}}) {
    WorkerWorld w;
    w.Scan();
    w.dm->SetSelectedType(c.type);
    w.main->set_current_type(c.type);
    w.main->ClearLog();
    w.main->CommonFailureStep();
    EXPECT_EQ(w.main->Log(), (std::vector<std::string>{"CloseSubWindows", "Title 50", "Tab 0", "HideDevicePages",
                                                         c.card, "StopMacroRecording", "DeviceList shown"}))
        << c.type;
    EXPECT_FALSE(w.main->attached());
    EXPECT_FALSE(w.main->mouse_link());
  }
  WorkerWorld w;
  w.Scan();
  w.dm->SetSelectedType(7);  // no such model attached
  w.main->ClearLog();
  w.main->CommonFailureStep();
  EXPECT_TRUE(w.main->Log().empty());
}

TEST(WorkerReadTest, SecondReadOfATypeStopsAfterTheIdentity) {
  WorkerWorld w;
  w.StartupScan();
  w.emu->ClearWrites(w.wireless, Link::kReceiver);
  w.Set(u"report_rate", 0x08);  // the database is now the reference
  EXPECT_TRUE(w.main->ReadDeviceConfiguration());
  EXPECT_EQ(Commands(w.emu->Writes(w.wireless, Link::kReceiver)), std::vector<int>{0x10});
  EXPECT_EQ(w.Get(u"report_rate"), 0x08);
  // A factory reset request empties the set: the next read copies again.
  w.main->ClearReadOnce();
  w.emu->ClearWrites(w.wireless, Link::kReceiver);
  EXPECT_TRUE(w.main->ReadDeviceConfiguration());
  std::vector<int> expected = kFullRead;
  expected.push_back(0x20);
  EXPECT_EQ(Commands(w.emu->Writes(w.wireless, Link::kReceiver)), expected);
  EXPECT_EQ(w.Get(u"report_rate"), 0x01);
}

TEST(WorkerReadTest, NoDevices) {
  WorkerWorld w(false, false);
  w.StartupScan();
  EXPECT_FALSE(w.main->has_devices());
  EXPECT_FALSE(w.main->attached());
  EXPECT_TRUE(w.main->Logged("Title 50"));
  EXPECT_TRUE(w.main->Logged("DeviceList hidden"));
  EXPECT_FALSE(w.main->Logged("RefreshKeyPage"));
}

TEST(WorkerReadTest, RemovalRescansAfterHalfASecond) {
  WorkerWorld w;
  w.StartupScan();
  w.emu->Plug(w.wireless, Link::kReceiver, false);
  w.main->ClearLog();
  const int64_t start = w.fake_clock.NowMs();
  w.main->RunTask(TaskId::kReadAfterRemoval);
  EXPECT_GE(w.fake_clock.NowMs() - start, 500);
  // Model 2 remains and becomes the selected device.
  EXPECT_EQ(w.main->current_type(), 2);
  EXPECT_TRUE(w.main->Logged("Title 51"));
  EXPECT_TRUE(w.main->Logged("RefreshSettingsPage"));
}

}  // namespace
}  // namespace rodent
