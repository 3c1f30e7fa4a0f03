// Command reports and the command transport: checksum, answer recognition,
// the 50-read bound, and devices that misbehave.
#include <gtest/gtest.h>

#include "device/device_manager.h"
#include "device_fixture.h"
#include "protocol/command_report.h"
#include "scripted_hid.h"

namespace rodent {
namespace {

using test::EmulatedDevices;
using test::IdentityAnswer;
using test::ScriptedBackend;

// ---------------------------------------------------------------------------
// Layout and checksum

TEST(CommandReportTest, ChecksumCoversBytes5To31Only) {
  // Each case writes raw bytes at buffer offsets and gives the checksum Seal must store. "sum
  // 0x1FE" shows the sum wraps to its low byte: 0xFF + 0xFF = 0x1FE, stored as 0xFE. Offsets 5 and
  // 31 are both counted, so they are the ends of the checksummed range.
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // buffer offset, value
    uint8_t checksum;
  };
  // In "trailing bytes ignored", 0x40 at 33 and 0x01 at 64 lie outside bytes 5..31, so only the
  // 0x02 at offset 6 counts. Offset 64 also requires a buffer of at least 65 bytes.
  const Case cases[] = {
      {"empty payload", {}, 0x00},
      {"single 0xFF", {{5, 0xFF}}, 0xFF},
      {"sum 0x1FE", {{5, 0xFF}, {31, 0xFF}}, 0xFE},
      {"header bytes ignored", {{1, 0x77}, {2, 0x12}, {3, 0x31}, {4, 0x1B}}, 0x00},
      {"trailing bytes ignored", {{33, 0x40}, {64, 0x01}, {6, 0x02}}, 0x02},
  };
  for (const auto& c : cases) {
    CommandReport r;
    // Writing through bytes() skips the builders, so offsets index the whole buffer, report ID
    // byte 0 included.
    for (auto [offset, value] : c.bytes) r.bytes()[offset] = value;
    // Seal stores the checksum. ChecksumValid then checks that the stored byte agrees with a fresh
    // sum.
    r.Seal();
    EXPECT_EQ(r.checksum(), c.checksum) << c.name;
    EXPECT_TRUE(r.ChecksumValid()) << c.name;
  }
}

// Only byte 1 differs between the two reports. It lies outside the summed range, so both seal to 1
// + 2 + 3 + 0xF0 = 0xF6.
TEST(CommandReportTest, CommandCodeDoesNotChangeChecksum) {
  const uint8_t payload[] = {1, 2, 3, 0xF0};
  CommandReport a = CommandReport::ForWrite(command::kReportRate, payload);
  CommandReport b = CommandReport::ForWrite(command::kLightingMode, payload);
  a.Seal();
  b.Seal();
  EXPECT_EQ(a.checksum(), b.checksum());
  EXPECT_EQ(a.checksum(), 0xF6);
}

// A read request carries sequence 0 and length 0. A write carries sequence 1 and the payload
// length, capped at 27 so the payload ends at byte 31.
TEST(CommandReportTest, BuildersFillTheHeader) {
  CommandReport read = CommandReport::ForRead(command::kReadDpiStages);
  EXPECT_EQ(read.bytes()[0], 0x00);
  EXPECT_EQ(read.command(), 0x13);
  EXPECT_EQ(read.sequence(), 0x00);
  EXPECT_EQ(read.length(), 0x00);

  const uint8_t payload[30] = {9};
  CommandReport write = CommandReport::ForWrite(command::kKeyFunctions, payload);
  EXPECT_EQ(write.sequence(), 0x01);
  // The payload starts at byte 5. A 30-byte payload would reach byte 34, so it is cut to 27 bytes
  // and byte 32 stays 0 while unsealed.
  EXPECT_EQ(write.length(), 27) << "a payload longer than 27 bytes is cut";
  EXPECT_EQ(write.payload<0>(), 9);
  EXPECT_EQ(write.ByteAt(32), 0) << "the payload never reaches the checksum byte";

  // As this test shows, the first argument lands in the high nibble and the second in the low
  // nibble: (2, 5) gives 0x25.
  write.set_sequence(2, 5);
  EXPECT_EQ(write.sequence(), 0x25);
  // Payload index 27 would be byte 32, the checksum byte, so it is refused. Index 26 is byte 31,
  // the last one allowed.
  EXPECT_FALSE(write.SetPayloadAt(27, 1));
  EXPECT_TRUE(write.SetPayloadAt(26, 1));
  EXPECT_EQ(write.ByteAt(31), 1);
}

// Layout checked here: bytes 4..7 hold the device code, 10 the sensor, 11 the max rate, 12 the
// battery status, 13 the battery level, and a non-zero byte 14 means the mouse is linked.
TEST(CommandReportTest, IdentityFieldsAndDeviceCode) {
  IdentityBlock b;
  const uint8_t answer[] = {0x10, 0x00, 0, 0, 'R', 'P', 'W', '1', 0x34, 0x12,
                            0x11, 0x10, 0x02, 0x55, 0x01};
  std::copy(std::begin(answer), std::end(answer), b.bytes.begin());
  EXPECT_EQ(b.DeviceCode(), u"RPW1");
  EXPECT_EQ(b.SensorCode(), 0x11);
  EXPECT_EQ(b.MaxRateCode(), 0x10);
  EXPECT_EQ(b.BatteryStatus(), 0x02);
  EXPECT_EQ(b.BatteryLevel(), 0x55);
  EXPECT_TRUE(b.MouseLinked());
  // A byte above 0x7F widens as a signed char.
  b.bytes[4] = 0xC1;
  // 0xC1 read as a signed char is -63, which converts to char16_t as 0xFFC1.
  EXPECT_EQ(b.DeviceCode()[0], static_cast<char16_t>(0xFFC1));
}

// ---------------------------------------------------------------------------
// SendCommand against the emulated mice

class SendCommandTest : public ::testing::Test {
 protected:
  // SetUp plugs in one cable-only model and selects type 2. Clearing the writes made by the scan
  // leaves each test counting only its own reports.
  void SetUp() override {
    mouse_ = dev_.emu.AddModel(Swift8kModel(), {.cable = true});
    dev_.ScanAndSelect(2);
    dev_.emu.ClearWrites(mouse_, Link::kCable);
  }
  FaultPlan Faults() { return FaultPlan{}; }

  EmulatedDevices dev_;
  int mouse_ = -1;
};

TEST_F(SendCommandTest, SealsTheChecksumAndReturnsTheAnswer) {
  CommandReport r = CommandReport::ForRead(command::kFirmwareVersion);
  // Seal must overwrite byte 32. An empty payload seals to 0, so the 0x99 written here must not
  // reach the device.
  r.set_byte<32>(0x99);  // callers never set it; the transport overwrites it
  ASSERT_TRUE(dev_.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(r.status(), 0);
  EXPECT_EQ(r.byte<4>(), 1);
  EXPECT_EQ(r.byte<5>(), 0x34);  // firmware 1.34

  // One command means exactly one write, with the command code at byte 1 after the report ID and
  // the checksum at byte 32.
  auto writes = dev_.emu.Writes(mouse_, Link::kCable);
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_GE(writes[0].data.size(), 33u);
  EXPECT_EQ(writes[0].data[1], command::kFirmwareVersion);
  EXPECT_EQ(writes[0].data[32], 0x00) << "empty payload carries checksum 0";
}

// The first write's only payload byte is 0x01, so its checksum is 0x01. The second write's two
// 0xFF bytes sum to 0x1FE and seal to 0xFE.
TEST_F(SendCommandTest, WriteCarriesSumOfPayloadAndShortWritesArePadded) {
  // The emulated firmware checks the checksum: a valid write is accepted.
  const uint8_t rate[] = {0x01};
  CommandReport ok = CommandReport::ForWrite(command::kReportRate, rate);
  EXPECT_TRUE(dev_.dm.SendCommand(ok, TransferLength::kLong));

  const uint8_t payload[] = {0xFF, 0xFF};  // 0x1FE
  CommandReport r = CommandReport::ForWrite(command::kDpiStages, payload);
  dev_.dm.SendCommand(r, TransferLength::kShort);  // the firmware may refuse the values
  auto writes = dev_.emu.Writes(mouse_, Link::kCable);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].data[32], 0x01);
  // 65 bytes are the report ID plus the 64-byte output report, and every byte past the 33-byte
  // command must be zero.
  EXPECT_EQ(writes[1].data.size(), 65u) << "33 bytes padded to the 64-byte output report";
  EXPECT_EQ(writes[1].data[32], 0xFE);
  for (size_t i = 33; i < 65; ++i) EXPECT_EQ(writes[1].data[i], 0) << "padding byte " << i;
}

// Every answer carries status 3, so no read completes the command. The fake clock bounds the wait
// at 50 reads of 30 ms, which is 1500 ms.
TEST_F(SendCommandTest, NonZeroStatusIsNeverCompletion) {
  FaultPlan f;
  f.status_answers = -1;
  f.status = 0x03;
  dev_.emu.SetFaults(mouse_, Link::kCable, f);
  int64_t start = dev_.clock.NowMs();
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dev_.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(r.status(), 0x03) << "the buffer holds the last report read";
  EXPECT_LE(dev_.clock.NowMs() - start, 50 * 30);
}

// No answer ever comes, so all 50 reads wait their full 30 ms, exactly 1500 ms on the fake clock.
TEST_F(SendCommandTest, SilentDeviceGivesUpAfterFiftyReadsOf30Ms) {
  FaultPlan f;
  f.drop_answers = -1;
  dev_.emu.SetFaults(mouse_, Link::kCable, f);
  int64_t start = dev_.clock.NowMs();
  CommandReport r = CommandReport::ForRead(command::kReadDpiStages);
  EXPECT_FALSE(dev_.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(dev_.clock.NowMs() - start, 50 * 30);
  EXPECT_EQ(r.command(), command::kReadDpiStages) << "nothing read: the buffer keeps the request";
}

// The mouse's own reports never complete a request, also when their byte 1
// is 0: a link drop (C0 00) or a stage report (C2 00) read while the answer
// is missing leaves the request unanswered.
TEST_F(SendCommandTest, UnsolicitedReportIsNeverTakenAsTheAnswer) {
  // The single dropped answer is this write's, so the only report read is the injected one with
  // byte 1 = 0, and the command must fail.
  for (uint8_t kind : {command::kNotifyDpi, command::kNotifyLink}) {
    FaultPlan f;
    f.drop_answers = 1;
    dev_.emu.SetFaults(mouse_, Link::kCable, f);
    dev_.emu.InjectInput(mouse_, Link::kCable, {kind, 0x00});
    const uint8_t rate[] = {0x01};
    CommandReport r = CommandReport::ForWrite(command::kReportRate, rate);
    EXPECT_FALSE(dev_.dm.SendCommand(r, TransferLength::kLong)) << int(kind);
    // With the answer coming after it, the answer is taken.
    dev_.emu.InjectInput(mouse_, Link::kCable, {kind, 0x00});
    CommandReport read = CommandReport::ForRead(command::kFirmwareVersion);
    ASSERT_TRUE(dev_.dm.SendCommand(read, TransferLength::kShort)) << int(kind);
    EXPECT_EQ(read.byte<0>(), command::kFirmwareVersion);
  }
}

TEST_F(SendCommandTest, UnsolicitedReportWithNonZeroByte1IsSkipped) {
  dev_.emu.InjectInput(mouse_, Link::kCable, {command::kNotifyDpi, 0x31});
  CommandReport r = CommandReport::ForRead(command::kFirmwareVersion);
  ASSERT_TRUE(dev_.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(r.byte<0>(), command::kFirmwareVersion);
  EXPECT_EQ(r.byte<5>(), 0x34);
}

// With 75 ms of latency, reads ending at 30 and 60 ms find nothing, and the third read window gets
// the answer.
TEST_F(SendCommandTest, LateAnswerIsReadByALaterAttempt) {
  FaultPlan f;
  f.latency_ms = 75;  // two read windows of 30 ms pass first
  dev_.emu.SetFaults(mouse_, Link::kCable, f);
  CommandReport r = CommandReport::ForRead(command::kFirmwareVersion);
  EXPECT_TRUE(dev_.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(r.byte<5>(), 0x34);
}

// Each plan gets 20 commands, bounded together at 20 × 50 × 30 = 30000 ms. Any command reported
// done must carry status 0.
TEST_F(SendCommandTest, GarbageAndShortAnswersNeverCrashOrHang) {
  struct Case {
    const char* name;
    FaultPlan plan;
  };
  FaultPlan garbage;
  garbage.garbage_answers = -1;
  FaultPlan shorter;
  shorter.short_answers = -1;
  shorter.short_length = 1;
  FaultPlan empty;
  empty.short_answers = -1;
  empty.short_length = 0;
  for (const Case& c : {Case{"garbage", garbage}, Case{"one byte", shorter}, Case{"no data", empty}}) {
    dev_.emu.SetFaults(mouse_, Link::kCable, c.plan);
    int64_t start = dev_.clock.NowMs();
    for (int i = 0; i < 20; ++i) {
      CommandReport r = CommandReport::ForRead(command::kReadDpiStages);
      bool ok = dev_.dm.SendCommand(r, TransferLength::kLong);
      if (ok) {
        EXPECT_EQ(r.status(), 0) << c.name;
      }
    }
    EXPECT_LE(dev_.clock.NowMs() - start, 20 * 50 * 30) << c.name;
  }
}

TEST_F(SendCommandTest, ShortAnswerLeavesNoRequestBytesBehind) {
  FaultPlan f;
  f.short_answers = 1;
  f.short_length = 3;  // command, status 0, one byte
  dev_.emu.SetFaults(mouse_, Link::kCable, f);
  CommandReport r = CommandReport::ForRead(command::kReadDpiStages);
  r.set_payload<0>(0x5A);
  ASSERT_TRUE(dev_.dm.SendCommand(r, TransferLength::kShort));
  for (size_t i = 3; i < 33; ++i) EXPECT_EQ(r.ByteAt(i), 0) << "byte " << i;
}

// The fake clock must not move: a failed write returns before any read, and the buffer still holds
// the request.
TEST_F(SendCommandTest, FailedWriteReturnsAtOnceWithTheRequest) {
  FaultPlan f;
  f.fail_writes = 1;
  dev_.emu.SetFaults(mouse_, Link::kCable, f);
  int64_t start = dev_.clock.NowMs();
  const uint8_t payload[] = {0x40};
  CommandReport r = CommandReport::ForWrite(command::kReportRate, payload);
  EXPECT_FALSE(dev_.dm.SendCommand(r, TransferLength::kLong));
  EXPECT_EQ(dev_.clock.NowMs(), start) << "no read after a failed write";
  EXPECT_EQ(r.command(), command::kReportRate);
  EXPECT_EQ(r.payload<0>(), 0x40);
  // The next command goes through: no retry, no lasting harm.
  CommandReport next = CommandReport::ForRead(command::kFirmwareVersion);
  EXPECT_TRUE(dev_.dm.SendCommand(next, TransferLength::kShort));
}

// With the cable unplugged there is no interface to talk to, so the command fails with no time
// passing.
TEST_F(SendCommandTest, UnpluggedDeviceFailsFast) {
  dev_.emu.Plug(mouse_, Link::kCable, false);
  int64_t start = dev_.clock.NowMs();
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dev_.dm.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(dev_.clock.NowMs(), start);
}

// ---------------------------------------------------------------------------
// Read counting and vanishing devices (scripted interfaces)

class ScriptedTransportTest : public ::testing::Test {
 protected:
  // One scripted interface answers the rescan's identity read with "RS8K". The counters are reset
  // afterwards so each test sees only its own I/O.
  void SetUp() override {
    iface_ = backend_.Add(0x1209, 0x5A03, 0xFF01, 0x0010);
    iface_->answers.push_back(IdentityAnswer("RS8K"));
    test::AddShippedModels(dm_);
    dm_.Rescan();
    dm_.SetSelectedType(2);
    ASSERT_NE(dm_.GetSelectedHandle(), nullptr);
    iface_->reads = 0;
    iface_->writes = 0;
  }

  ScriptedBackend backend_;
  std::shared_ptr<test::ScriptedInterface> iface_;
  FakeClock clock_;
  MemorySettings settings_;
  // Members are built in declaration order, so backend_, clock_ and settings_ exist before dm_
  // takes them.
  DeviceManager dm_{backend_, clock_, settings_};
};

// Byte 1 of every report is 0x01, a non-zero status. The command gets one write and exactly 50
// reads, then fails.
TEST_F(ScriptedTransportTest, OnlyNonZeroStatusMeansFiftyReadsThenFalse) {
  iface_->forever = std::vector<uint8_t>{0x12, 0x01, 0x00, 0x00, 0x02};
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dm_.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(iface_->writes, 1);
  EXPECT_EQ(iface_->reads, 50);
}

// The first two reports are notices from the mouse and the third is empty, so Read returns 0 for
// it. The fourth carries status 0, and the command completes on read 4.
TEST_F(ScriptedTransportTest, StatusZeroAfterSkippedReportsCompletes) {
  iface_->answers = {{0xC2, 0x31}, {0xC0, 0x01, 0x50}, {}, {0x12, 0x00, 0, 0, 0x01}};
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_TRUE(dm_.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(iface_->reads, 4);
  EXPECT_EQ(r.byte<4>(), 0x01);
}

// Read 1 returns the notice. Read 2 exceeds vanish_after_reads and returns -1, so the buffer keeps
// the notice.
TEST_F(ScriptedTransportTest, DeviceVanishingMidCommandEndsWithinTheBound) {
  iface_->answers = {{0xC2, 0x31}};
  iface_->vanish_after_reads = 1;
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dm_.SendCommand(r, TransferLength::kShort));
  EXPECT_LE(iface_->reads, 50);
  EXPECT_EQ(r.byte<0>(), 0xC2) << "the last report read stays in the buffer";
  // Later commands fail at the write and wait for no answer (one look for
  // waiting reports before the write finds the interface gone).
  int reads = iface_->reads;
  CommandReport next = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dm_.SendCommand(next, TransferLength::kShort));
  EXPECT_LE(iface_->reads, reads + 1);
}

// Every open handle of a node gets every report, so answers to another
// program's commands wait on the window's handle. They are read away before
// the command is sent: the command takes its own answer, not the first
// completion waiting, and a notice among them is kept.
TEST_F(ScriptedTransportTest, AnswersWaitingFromAnotherProgramAreNotTakenForTheCommands) {
  // The reports in waiting are read first, by reads that do not wait. The stale rate answer
  // (0x01), a DPI notice and another command's completion are all drained before the write, and
  // only then does the real answer (0x10) arrive.
  const uint8_t rate = command::kReadReportRate;
  // Another program read the rate (1000 Hz) and something else; a DPI notice
  // came between them. The mouse's answer to this command: 2000 Hz.
  iface_->waiting = {{rate, 0x00, 0, 0, 0x01}, {command::kNotifyDpi, 0x31}, {0x21, 0x00, 0, 0, 0x52}};
  iface_->answers = {{rate, 0x00, 0, 0, 0x10}};
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  ASSERT_TRUE(dm_.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(r.byte<4>(), 0x10) << "the command took a stale answer";
  EXPECT_TRUE(iface_->waiting.empty());
  EXPECT_EQ(dm_.HeldNoticeCount(), 1u) << "the notice among them is kept";
}

// Only the type-2 interface exists, so type 1 has no handle and type 0 selects nothing. Clearing
// ready blocks even the selected device, and all three calls must leave both counters at zero.
TEST_F(ScriptedTransportTest, NoReadyManagerOrNoSelectionMeansNoIo) {
  dm_.SetSelectedType(1);  // not attached
  CommandReport r = CommandReport::ForRead(command::kReadReportRate);
  EXPECT_FALSE(dm_.SendCommand(r, TransferLength::kShort));
  dm_.SetSelectedType(0);
  EXPECT_FALSE(dm_.SendCommand(r, TransferLength::kShort));
  dm_.SetSelectedType(2);
  dm_.SetReady(false);
  EXPECT_FALSE(dm_.SendCommand(r, TransferLength::kShort));
  EXPECT_EQ(iface_->writes, 0);
  EXPECT_EQ(iface_->reads, 0);
}

}  // namespace
}  // namespace rodent
