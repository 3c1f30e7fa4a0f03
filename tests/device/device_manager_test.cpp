// Device discovery and connection state: the support table, the scan, the
// choice of the interface that receives commands, link states and the
// firmware interface.
#include <gtest/gtest.h>

#include <atomic>

#include "device/device_manager.h"
#include "device_fixture.h"
#include "scripted_hid.h"

namespace rodent {
namespace {

using test::EmulatedDevices;
using test::IdentityAnswer;
using test::ScriptedBackend;

// ---------------------------------------------------------------------------
// Support table

TEST(SupportTableTest, TypeOfWalksRowsInOrder) {
  // One support row: product id, type, mode and device code, all under vid 0x1209.
  struct Row {
    int pid, type, mode;
    std::u16string code;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int pid;
    std::u16string code;
    int expected;
  };
  // Rows are walked in order. An exact, case-sensitive code match gives that row's type. A row
  // whose code is shorter than four characters, if reached first, gives 101 whatever the device's
  // code is ("XXXX" included). Once an exact row has matched, a short row after it no longer
  // matters. A non-matching row does not stop the walk, so RPW3 reaches the second row and gets 3.
  const Case cases[] = {
      {"exact code", {{0x5A01, 1, 0, u"RPW1"}}, 0x5A01, u"RPW1", 1},
      {"code differs in case only", {{0x5A01, 1, 0, u"RPW1"}}, 0x5A01, u"rpw1", 0},
      {"other pair", {{0x5A01, 1, 0, u"RPW1"}}, 0x5A03, u"RPW1", 0},
      {"short code row first", {{0x5A01, 7, 0, u""}, {0x5A01, 1, 0, u"RPW1"}}, 0x5A01, u"RPW1", 101},
      {"three-character code", {{0x5A01, 1, 0, u"RPW"}}, 0x5A01, u"XXXX", 101},
      {"short row after the model's own", {{0x5A01, 1, 0, u"RPW1"}, {0x5A01, 7, 0, u""}}, 0x5A01,
       u"RPW1", 1},
      {"second row decides", {{0x5A01, 1, 0, u"RPW1"}, {0x5A01, 3, 0, u"RPW3"}}, 0x5A01, u"RPW3", 3},
      {"no rows", {}, 0x5A01, u"RPW1", 0},
  };
  FakeClock clock;
  MemorySettings settings;
  ScriptedBackend backend;
  // A fresh manager per case keeps rows from piling up across cases. No scan happens, so the
  // shared backend is never touched.
  for (const auto& c : cases) {
    DeviceManager dm(backend, clock, settings);
    for (const auto& r : c.rows) dm.AddSupportRow(0x1209, r.pid, u"", r.type, r.mode, r.code);
    EXPECT_EQ(dm.TypeOf(0x1209, c.pid, c.code), c.expected) << c.name;
  }
}

TEST(SupportTableTest, IsSupportedAndModeOfUseTheFirstRow) {
  FakeClock clock;
  MemorySettings settings;
  ScriptedBackend backend;
  DeviceManager dm(backend, clock, settings);
  test::AddShippedModels(dm);
  // A second row for 0x5A02 is added after the shipped one. It still counts as supported, and
  // `ModeOf` keeps the first row's receiver mode.
  dm.AddSupportRow(0x1209, 0x5A02, u"", 9, kModeCable, u"ZZZZ");
  EXPECT_TRUE(dm.IsSupported(0x1209, 0x5A02));
  EXPECT_FALSE(dm.IsSupported(0x1209, 0x5A04));
  EXPECT_FALSE(dm.IsSupported(0x1210, 0x5A01));
  EXPECT_EQ(dm.ModeOf(0x1209, 0x5A02), kModeReceiver);
  // A pair with no row reports `kModeCable`.
  EXPECT_EQ(dm.ModeOf(0x1209, 0x5A04), kModeCable);
  dm.ClearSupportTable();
  EXPECT_FALSE(dm.IsSupported(0x1209, 0x5A01));
  EXPECT_TRUE(dm.SupportTable().empty());
}

// ---------------------------------------------------------------------------
// Scan against the emulated mice

TEST(ScanTest, DefaultScenarioFindsBothModels) {
  EmulatedDevices dev;
  std::string error;
  // `error` is only read if loading fails, to explain the failure.
  ASSERT_TRUE(dev.emu.LoadScenario(Emulator::DefaultScenario(), &error)) << error;
  dev.dm.Rescan();
  auto entries = dev.dm.Entries();
  ASSERT_EQ(entries.size(), 2u);
  int found = 0;
  for (const auto& e : entries) {
    if (e.device_type == 1) {
      EXPECT_EQ(e.mode, kModeReceiver);
      EXPECT_EQ(e.device_code, u"RPW1");
      // The receiver's mouse is identified through the receiver and gives sensor 0x11, the value
      // `list` prints.
      EXPECT_EQ(e.identity.SensorCode(), 0x11);
      ++found;
    } else if (e.device_type == 2) {
      EXPECT_EQ(e.mode, kModeCable);
      EXPECT_EQ(e.device_code, u"RS8K");
      EXPECT_EQ(e.identity.MaxRateCode(), 0x40);
      ++found;
    }
    EXPECT_EQ(e.link_state, kLinkOnline);
  }
  EXPECT_EQ(found, 2) << "a receiver is identified while another model is on the cable";
  EXPECT_TRUE(dev.dm.IsReady());
  EXPECT_TRUE(dev.dm.IsTypePresent(1));
  EXPECT_TRUE(dev.dm.IsTypePresent(2));
}

// The same mouse on both links produces two entries. Only the cable entry gets the type, and the
// receiver is left unqueried: its write log stays empty.
TEST(ScanTest, CableWinsOverTheSameModelBehindAReceiver) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(ProWirelessModel(), {.cable = true, .receiver = true});
  dev.ScanAndSelect(1);
  auto entries = dev.dm.Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    if (e.mode == kModeReceiver) {
      EXPECT_EQ(e.device_type, 0) << "no I/O on the receiver while its model is on the cable";
    } else {
      EXPECT_EQ(e.device_type, 1);
    }
  }
  EXPECT_TRUE(dev.emu.Writes(m, Link::kReceiver).empty());
  // Attachment 0 means the selected type sits on its cable entry.
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), 0);

  dev.emu.ClearWrites(m, Link::kCable);
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  // A command for the selected type goes to the cable only. `SelectedIds` confirms the cable pair,
  // 0x5A01.
  EXPECT_TRUE(dev.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(dev.emu.Writes(m, Link::kCable).size(), 1u);
  EXPECT_TRUE(dev.emu.Writes(m, Link::kReceiver).empty());
  int vid = 0, pid = 0;
  ASSERT_TRUE(dev.dm.SelectedIds(vid, pid));
  EXPECT_EQ(pid, 0x5A01);
}

// With the mouse off, the receiver is asked for identity twice and the entry stays at type 0 with
// no handle.
TEST(ScanTest, ReceiverWithMouseOffGetsTwoIdentityAttempts500MsApart) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  dev.ScanAndSelect(1);
  auto entries = dev.dm.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].device_type, 0);
  EXPECT_EQ(entries[0].mode, kModeReceiver);

  auto writes = dev.emu.Writes(m, Link::kReceiver);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].data[1], command::kIdentity);
  EXPECT_EQ(writes[1].data[1], command::kIdentity);
  // Up to 50 reads of 30 ms (the receiver's own refusal arrives at once), the
  // 500 ms pause, then the second query.
  int64_t gap = writes[1].time_ms - writes[0].time_ms;
  // Each attempt reads up to 50 times at 30 ms, but the first read returns the receiver's refusal
  // at once. So the gap is 49 × 30 + 500 = 1970 ms to 50 × 30 + 500 = 2000 ms, exact because the
  // clock is fake.
  EXPECT_GE(gap, 49 * 30 + 500);
  EXPECT_LE(gap, 50 * 30 + 500);

  EXPECT_EQ(dev.dm.AttachmentOfSelected(), -1);
  EXPECT_FALSE(dev.dm.IsTypePresent(1));
  EXPECT_EQ(dev.dm.GetSelectedHandle(), nullptr);
}

TEST(ScanTest, StopCutsTheIdentityRetryPauseShort) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  // The flag is already set when the scan starts, so the retry pause ends at once and no second
  // query is sent.
  std::atomic<bool> stop{true};  // the window is closing
  dev.dm.SetStopFlag(&stop);
  const int64_t start = dev.clock.NowMs();
  dev.ScanAndSelect(1);
  EXPECT_LT(dev.clock.NowMs() - start, DeviceManager::kIdentityRetryPauseMs);
  EXPECT_EQ(dev.emu.Writes(m, Link::kReceiver).size(), 1u) << "no retry after the stop";
  // Clears the flag registered with the manager before the local atomic goes out of scope.
  dev.dm.ClearStopFlag(&stop);
}

TEST(ScanTest, ShortDeviceCodeRowGivesTheGenericType) {
  EmulatedDevices dev;
  dev.dm.ClearSupportTable();
  // The two-character "RS" row matches any code on this pair, so the type becomes `kTypeGeneric`.
  // The entry still records the mouse's real code, RS8K.
  dev.dm.AddSupportRow(0x1209, 0x5A03, u"", 2, kModeCable, u"RS");
  dev.emu.AddModel(Swift8kModel(), {.cable = true});
  dev.dm.Rescan();
  auto entries = dev.dm.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].device_type, kTypeGeneric);
  EXPECT_EQ(entries[0].device_code, u"RS8K");
}

TEST(ScanTest, DeviceCodeComparedCaseSensitively) {
  EmulatedDevices dev;
  dev.dm.ClearSupportTable();
  // The lowercase "rs8k" does not match RS8K, so the entry gets no type and type 2 has no entry to
  // select.
  dev.dm.AddSupportRow(0x1209, 0x5A03, u"", 2, kModeCable, u"rs8k");
  dev.emu.AddModel(Swift8kModel(), {.cable = true});
  dev.ScanAndSelect(2);
  auto entries = dev.dm.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].device_type, 0);
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), -1);
  EXPECT_EQ(dev.dm.GetSelectedHandle(), nullptr);
}

TEST(ScanTest, OnlyVendorInterfacesOfSupportedPairsAreOpened) {
  ScriptedBackend backend;
  // Six nodes. Only the vendor node and the receiver on supported pairs are queried. The pointer
  // and boot-loader nodes share the Swift's pair but have other usages, and the foreign pair is
  // unsupported.
  auto mouse_if0 = backend.Add(0x1209, 0x5A03, 0x0001, 0x0002, 0);   // pointer
  auto vendor = backend.Add(0x1209, 0x5A03, 0xFF01, 0x0010, 2);
  auto boot = backend.Add(0x1209, 0x5A03, 0xFFEF, 0x0000, 3);
  auto foreign = backend.Add(0x046D, 0xC077, 0xFF01, 0x0010, 2);
  auto receiver = backend.Add(0x1209, 0x5A02, 0x0001, 0x0000, 2);
  auto unopenable = backend.Add(0x1209, 0x5A01, 0xFF01, 0x0010, 2);
  unopenable->open_fails = true;
  vendor->answers.push_back(IdentityAnswer("RS8K"));
  receiver->answers.push_back(IdentityAnswer("RPW1"));
  FakeClock clock;
  MemorySettings settings;
  DeviceManager dm(backend, clock, settings);
  test::AddShippedModels(dm);
  dm.Rescan();
  auto entries = dm.Entries();
  ASSERT_EQ(entries.size(), 2u);
  // Entries keep the backend's order and are numbered from 0. The node that failed to open leaves
  // no entry, so the receiver becomes index 1.
  EXPECT_EQ(entries[0].path, vendor->info.path);
  EXPECT_EQ(entries[0].index, 0);
  EXPECT_EQ(entries[0].release, 0x0105);
  EXPECT_EQ(entries[1].path, receiver->info.path);
  EXPECT_EQ(entries[1].index, 1);
  EXPECT_EQ(entries[1].device_type, 1);
  EXPECT_EQ(mouse_if0->writes + boot->writes + foreign->writes, 0);
  // The failed node still counts as an open attempt, which makes three.
  EXPECT_EQ(backend.opens, 3) << "vendor, receiver, and the one that failed to open";
}

TEST(ScanTest, GarbageIdentityLeavesTheEntryUnidentified) {
  ScriptedBackend backend;
  auto vendor = backend.Add(0x1209, 0x5A03, 0xFF01, 0x0010, 2);
  // The node answers every read with the same four bytes, which never form an identity.
  vendor->forever = std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF};
  FakeClock clock;
  MemorySettings settings;
  DeviceManager dm(backend, clock, settings);
  test::AddShippedModels(dm);
  dm.Rescan();
  ASSERT_EQ(dm.EntryCount(), 1u);
  EXPECT_EQ(dm.Entries()[0].device_type, 0);
  // Two identity attempts of 50 reads each: 2 writes and 2 × 50 = 100 reads. The entry is kept,
  // untyped.
  EXPECT_EQ(vendor->writes, 2);
  EXPECT_EQ(vendor->reads, 100);
}

TEST(ScanTest, RescanReplacesEntriesAndClosesOldHandles) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(Swift8kModel(), {.cable = true});
  dev.ScanAndSelect(2);
  ASSERT_NE(dev.dm.GetSelectedHandle(), nullptr);
  // Unplugging alone changes nothing in the manager. The rescan drops the entry, the selected
  // handle, and the cable release.
  dev.emu.Plug(m, Link::kCable, false);
  dev.dm.Rescan();
  EXPECT_EQ(dev.dm.EntryCount(), 0u);
  EXPECT_EQ(dev.dm.GetSelectedHandle(), nullptr);
  int release = 0;
  EXPECT_FALSE(dev.dm.ReleaseOfMode(kModeCable, release));
  dev.emu.Plug(m, Link::kCable, true);
  dev.ScanAndSelect(2);
  EXPECT_EQ(dev.dm.EntryCount(), 1u);
  EXPECT_NE(dev.dm.GetSelectedHandle(), nullptr);
  // `CloseAll` leaves the manager not ready and with no handle, until the next scan.
  dev.dm.CloseAll();
  EXPECT_FALSE(dev.dm.IsReady());
  EXPECT_EQ(dev.dm.GetSelectedHandle(), nullptr);
}

// ---------------------------------------------------------------------------
// Selection, entries and link states

TEST(SelectionTest, RescanSelectsTheStoredDeviceType) {
  EmulatedDevices dev;
  dev.emu.LoadScenario(Emulator::DefaultScenario());
  // Nothing has been stored in the settings yet, so the stored type reads as 0.
  EXPECT_EQ(dev.dm.StoredDeviceType(), 0) << "absent value reads as 0";
  ASSERT_TRUE(dev.dm.StoreDeviceType(2));
  // The rescan selects the stored type by itself, without `SetSelectedType`.
  dev.dm.Rescan();
  EXPECT_EQ(dev.dm.SelectedType(), 2);
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), 0);
  // A value that does not read as a type gives 0, so nothing is selected after the rescan.
  dev.settings.Write(kDeviceTypeSetting, u"garbage");
  dev.dm.Rescan();
  EXPECT_EQ(dev.dm.SelectedType(), 0);
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), -1) << "nothing is selected";
}

TEST(SelectionTest, EntryQueriesFollowTheSelectedType) {
  EmulatedDevices dev;
  dev.emu.LoadScenario(Emulator::DefaultScenario());
  // Type 0 selects nothing in particular: both entry queries return every entry in the scenario.
  dev.ScanAndSelect(0);
  std::vector<DeviceEntryInfo> list;
  ASSERT_TRUE(dev.dm.EntriesOfSelected(list));
  EXPECT_EQ(list.size(), 2u) << "type 0 selected: every entry";
  ASSERT_TRUE(dev.dm.ReceiverEntriesOfSelected(list));
  EXPECT_EQ(list.size(), 2u);

  dev.dm.SetSelectedType(1);
  ASSERT_TRUE(dev.dm.EntriesOfSelected(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].device_code, u"RPW1");
  ASSERT_TRUE(dev.dm.ReceiverEntriesOfSelected(list));
  EXPECT_EQ(list.size(), 1u);
  // Attachment 1 here is the receiver, the only link the Pro Wireless has in this scenario; a
  // cable entry gives 0, as below.
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), 1);

  dev.dm.SetSelectedType(2);
  ASSERT_TRUE(dev.dm.ReceiverEntriesOfSelected(list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), 0);

  int release = 0;
  // The cable entry's release is 0x0134 in the default scenario.
  ASSERT_TRUE(dev.dm.ReleaseOfMode(kModeCable, release));
  EXPECT_EQ(release, 0x0134);

  dev.dm.CloseAll();
  // After `CloseAll`, both queries fail and the attachment falls back to -1.
  EXPECT_FALSE(dev.dm.EntriesOfSelected(list));
  EXPECT_FALSE(dev.dm.ReceiverEntriesOfSelected(list));
  EXPECT_EQ(dev.dm.AttachmentOfSelected(), -1);
}

TEST(SelectionTest, ReceiverWithoutLinkReceivesNothing) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  dev.ScanAndSelect(1);
  // An offline link counts as absent, and a command fails without writing anything.
  dev.dm.SetLinkState(1, kModeReceiver, kLinkOffline);
  EXPECT_FALSE(dev.dm.IsTypePresent(1));
  dev.emu.ClearWrites(m, Link::kReceiver);
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dev.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_TRUE(dev.emu.Writes(m, Link::kReceiver).empty());

  // A link marked offline by polling still counts as present, but commands need the online state.
  dev.dm.SetLinkState(1, kModeReceiver, kLinkOfflinePolled);
  EXPECT_TRUE(dev.dm.IsTypePresent(1)) << "link state 2 counts as present";
  EXPECT_EQ(dev.dm.GetSelectedHandle(), nullptr) << "but commands need link state 1";
  dev.dm.SetLinkState(1, kModeReceiver, kLinkOnline);
  EXPECT_TRUE(dev.dm.SendCommand(r, TransferLength::kShort));
}

TEST(SelectionTest, QueryIdentityWithoutHandle) {
  EmulatedDevices dev;
  IdentityBlock block;
  block.bytes.fill(0xAB);
  // No scan has happened, so with a null handle the call fails and leaves the block as it was.
  EXPECT_FALSE(dev.dm.QueryIdentity(block, nullptr));
  EXPECT_EQ(block.bytes[4], 0xAB) << "no selected entry: the block is untouched";

  dev.emu.AddModel(Swift8kModel(), {.cable = true});
  dev.ScanAndSelect(2);
  // A null handle returns the block cached during the scan. Only 33 bytes were read into it, and
  // the rest is zero.
  ASSERT_TRUE(dev.dm.QueryIdentity(block, nullptr));
  EXPECT_EQ(block.DeviceCode(), u"RS8K");
  EXPECT_EQ(block.bytes[40], 0) << "the cached block is zero beyond the 33 bytes read";

  IdentityBlock fresh;
  // Passing a handle queries that interface afresh.
  ASSERT_TRUE(dev.dm.QueryIdentity(fresh, dev.dm.GetSelectedHandle()));
  EXPECT_EQ(fresh.DeviceCode(), u"RS8K");
}

// ---------------------------------------------------------------------------
// Unsolicited reports

TEST(NotificationTest, SelectedInterfaceDeliversDpiReports) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(Swift8kModel(), {.cable = true});
  dev.ScanAndSelect(2);
  ReportBytes buffer{};
  int type = -1;
  // Even with nothing to read, `type` is set to the selected type, 2.
  EXPECT_FALSE(dev.dm.ReadNotification(buffer, type)) << "nothing pending";
  EXPECT_EQ(type, 2);
  dev.emu.PressDpiButton(m);
  ASSERT_TRUE(dev.dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], command::kNotifyDpi);
}

TEST(NotificationTest, ReceiverScanFollowsTheLink) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true, .mouse_on = false});
  dev.ScanAndSelect(1);
  ASSERT_EQ(dev.dm.Entries()[0].device_type, 0);

  // The mouse links while unidentified, and the next read of that link report triggers its
  // identification.
  dev.emu.SetMouseOn(m, true);  // the receiver sends C0 01
  ReportBytes buffer{};
  int type = -1;
  // A report from a receiver returns false, yet still fills the buffer and the type.
  EXPECT_FALSE(dev.dm.ReadNotification(buffer, type)) << "receiver reports come back as false";
  EXPECT_EQ(buffer[0], command::kNotifyLink);
  EXPECT_EQ(buffer[1], 1);
  EXPECT_EQ(type, 1) << "the report belongs to the mouse just identified";
  auto e = dev.dm.Entries()[0];
  EXPECT_EQ(e.device_type, 1) << "the mouse is identified when it links";
  EXPECT_EQ(e.link_state, kLinkOnline);
  EXPECT_TRUE(dev.dm.IsTypePresent(1));
  EXPECT_NE(dev.dm.GetSelectedHandle(), nullptr);

  // Now that the mouse is selected, its unlink report is read from the selected interface and
  // returns true.
  dev.emu.SetMouseOn(m, false);  // C0 00 on the selected interface
  ASSERT_TRUE(dev.dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], command::kNotifyLink);
  EXPECT_EQ(buffer[1], 0);
}

TEST(NotificationTest, PollReceiversMarksDroppedLinkAsTwo) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  dev.ScanAndSelect(1);
  dev.emu.SetMouseOn(m, false);
  // Polling marks a lost link as offline-polled rather than offline, and sets it back to online
  // once the mouse answers again.
  dev.dm.PollReceivers();
  EXPECT_EQ(dev.dm.Entries()[0].link_state, kLinkOfflinePolled);
  dev.emu.SetMouseOn(m, true);
  dev.dm.PollReceivers();
  EXPECT_EQ(dev.dm.Entries()[0].link_state, kLinkOnline);
}

// ---------------------------------------------------------------------------
// Firmware interface

TEST(FirmwareTest, OpensTheBootLoaderOfTheSelectedPair) {
  EmulatedDevices dev;
  int m = dev.emu.AddModel(Swift8kModel(), {.cable = true});
  dev.ScanAndSelect(2);
  // Until the emulator enters upgrade mode there is no firmware interface, and a transfer fails
  // with nothing open.
  EXPECT_EQ(dev.dm.OpenFirmwareInterface(0x1209, 0x5A03), nullptr) << "not in upgrade mode";
  UpgradeReport report{};
  EXPECT_FALSE(dev.dm.FirmwareTransfer(report));

  ASSERT_TRUE(dev.emu.EnterUpgradeMode(m, Link::kCable));
  // Only the selected pair's boot loader opens, not 0x5A01.
  EXPECT_EQ(dev.dm.OpenFirmwareInterface(0x1209, 0x5A01), nullptr) << "other pair";
  ASSERT_NE(dev.dm.OpenFirmwareInterface(0x1209, 0x5A03), nullptr);
  report.fill(0xFF);
  report[0] = 0x05;
  report[1] = 0x02;
  report[2] = 0x02;
  report[3] = 0x00;
  report[4] = 0x01;
  EXPECT_TRUE(dev.dm.FirmwareTransfer(report));
  // Closing resets the handle, so a later transfer would need a new open.
  dev.dm.CloseFirmwareInterface();
  EXPECT_EQ(dev.dm.FirmwareHandle(), nullptr);
}

TEST(FirmwareTest, FailedWriteIsRetriedOnceAndNeedsTheRetryToSucceed) {
  ScriptedBackend backend;
  auto boot = backend.Add(0x1209, 0x5A03, 0xFFEF, 0x0000, 3);
  FakeClock clock;
  MemorySettings settings;
  DeviceManager dm(backend, clock, settings);
  // The boot-loader node can be opened without any scan or support rows.
  ASSERT_NE(dm.OpenFirmwareInterface(0x1209, 0x5A03), nullptr);
  UpgradeReport report{};
  boot->write_fails = true;
  // An answer is queued, but it cannot count because neither write gets through.
  boot->answers.push_back({0x05, 0x00});
  int64_t start = clock.NowMs();
  EXPECT_FALSE(dm.FirmwareTransfer(report)) << "neither write reached the boot loader";
  EXPECT_EQ(boot->writes, 2);
  // Exactly 8 ms pass on the fake clock across the write and its single retry.
  EXPECT_EQ(clock.NowMs() - start, 8);
}

}  // namespace
}  // namespace rodent
