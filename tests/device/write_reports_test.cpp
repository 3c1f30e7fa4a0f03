// The write commands' bytes, built from stored values without a device.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "device/macro_upload.h"
#include "protocol/write_reports.h"

namespace rodent {
namespace {

// Bytes 0..n-1 of a report.
std::vector<uint8_t> Head(const CommandReport& r, size_t n) {
  // Copies the first n bytes of the report; n must not exceed the report size.
  return std::vector<uint8_t>(r.data(), r.data() + n);
}

// Each case pairs a builder's report with its expected leading bytes and transfer length. In the
// table byte 1 holds the command, byte 3 the sequence and byte 4 the payload length, as in 0x12 =
// 18 for six colours of three bytes each. Colours go low byte first, so 0xAABBCC becomes CC BB AA.
// The key probe does not follow this layout.
TEST(WriteReportsTest, FixedLayouts) {
  struct Case {
    const char* name;
    CommandReport report;
    std::vector<uint8_t> head;
    TransferLength length;
  };
  const Case cases[] = {
      {"rate 1000 Hz", BuildReportRateReport(0x01), {0, 0x02, 0, 0x01, 0x01, 0x01}, TransferLength::kLong},
      {"rate 8000 Hz", BuildReportRateReport(0x40), {0, 0x02, 0, 0x01, 0x01, 0x40}, TransferLength::kLong},
      {"colours CC BB AA",
       BuildDpiColoursReport({0xAABBCC, 0, 0, 0, 0, 0x010203}),
       {0, 0x04, 0, 0x01, 0x12, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x02, 0x01},
       TransferLength::kLong},
      {"sensor both switches", BuildSensorReport(2, 12), {0, 0x06, 0, 0x01, 0x05, 2, 1, 1}, TransferLength::kLong},
      {"sensor bit 16 only", BuildSensorReport(1, 16), {0, 0x06, 0, 0x01, 0x05, 1, 0, 0}, TransferLength::kLong},
      {"sensor bit 8", BuildSensorReport(1, 8), {0, 0x06, 0, 0x01, 0x05, 1, 1, 0}, TransferLength::kLong},
      {"power", BuildPowerReport(36, 1, 0, 8), {0, 0x07, 0, 0x01, 0x04, 36, 1, 0, 8}, TransferLength::kLong},
      {"select lighting", BuildCurrentLightingReport(0x04, 0x42), {0, 0x0E, 0, 0x01, 0x04, 0x42}, TransferLength::kShort},
      {"factory reset", BuildFactoryResetReport(), {0, 0x0F, 0, 0x01, 0x01, 0xFF}, TransferLength::kShort},
      {"key probe", BuildKeyProbeReport(5), {0x52, 0x52, 5, 0, 0}, TransferLength::kLong},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Head(c.report, c.head.size()), c.head) << c.name;
    // The transfer length is looked up from the command byte alone, so reports that share a
    // command also share a length class.
    EXPECT_EQ(TransferLengthOf(c.report.command()), c.length) << c.name;
    // Nothing beyond what the table gives.
    for (size_t i = c.head.size(); i < kCommandReportSize; ++i) {
      // Every byte after the expected head, up to kCommandReportSize, must be zero, so a builder
      // that writes beyond its fields fails here.
      EXPECT_EQ(c.report.bytes()[i], 0) << c.name << " byte " << i;
    }
  }
}

// Each of the six stages takes four bytes from byte 6: a 16-bit horizontal value, then the same
// value for the vertical axis, both low byte first. The length 0x25 and byte 5 come from the
// builder; the loop checks only the stage area.
TEST(WriteReportsTest, DpiStages) {
  // Index 2 of 4; stage values below the step and above the maximum clamped.
  const CommandReport r = BuildDpiStagesReport(0x11, 2, 4, {30, 800, 24001, 12000, 13000, 1600});
  EXPECT_EQ(r.command(), 0x03);
  EXPECT_EQ(r.sequence(), 0x01);
  EXPECT_EQ(r.length(), 0x25);
  EXPECT_EQ(r.bytes()[5], 0x24);
  // Stage values 30 and 24001 lie outside the allowed range, so they are expected to encode as 50
  // and 24000 would.
  const int raw[] = {1, 16, 232, 220, 221, 32};  // EncodeDpi of 50, 800, 24000, ...
  for (int k = 0; k < 6; ++k) {
    const size_t at = 6 + 4 * k;
    // Rebuilds the little-endian value from bytes at and at+1. For stage 1 (raw 16) the bytes are
    // 16 and 0.
    EXPECT_EQ(r.bytes()[at] | r.bytes()[at + 1] << 8, raw[k]) << "horizontal " << k;
    EXPECT_EQ(r.bytes()[at + 2] | r.bytes()[at + 3] << 8, raw[k]) << "vertical " << k;
  }
  EXPECT_EQ(TransferLengthOf(r.command()), TransferLength::kShort);
  // 16-bit raw values keep their high byte.
  const CommandReport big = BuildDpiStagesReport(0x95, 0, 1, {26000, 0, 0, 0, 0, 0});
  // 26000 encodes to 519, which needs two bytes. Byte 6 holds 519 & 0xFF = 7 and byte 7 holds 519
  // >> 8 = 2, so a builder that kept only one byte fails.
  EXPECT_EQ(big.bytes()[6], 519 & 0xFF);
  EXPECT_EQ(big.bytes()[7], 519 >> 8);
}

TEST(WriteReportsTest, LightingModes) {
  LightSetting row;
  row.brightness = 4;
  row.speed = 2;
  // Colour c is 0x030201 times (c + 1), so its three bytes are 1, 2 and 3 times (c + 1), with no
  // carry up to c = 6. This lets the test find each colour's bytes by position.
  for (int c = 0; c < 7; ++c) row.color_value[c] = 0x030201 * (c + 1);
  struct Case {
    int mode;
    std::vector<uint8_t> head;
  };
  // Heads start at byte 4, the length: 2 for modes 0, 4 and 5, 3 for mode 1, and 5 for mode 3,
  // which has one colour written low byte first. Every head carries 0x42, built from brightness 4
  // and speed 2. Modes 6 and 7 leave the payload empty.
  const Case cases[] = {
      {0, {0x02, 0, 0x42}},
      {4, {0x02, 4, 0x42}},
      {5, {0x02, 5, 0x42}},
      {1, {0x03, 1, 0x42, 0}},
      {3, {0x05, 3, 0x42, 0x01, 0x02, 0x03}},
      {7, {0x00}},
      {6, {0x00}},
  };
  for (const Case& c : cases) {
    const CommandReport r = BuildLightModeReport(c.mode, row);
    EXPECT_EQ(r.command(), 0x05);
    EXPECT_EQ(std::vector<uint8_t>(r.data() + 4, r.data() + 4 + c.head.size()), c.head) << c.mode;
    // Everything after the head, through byte 32, must stay zero.
    for (size_t i = 4 + c.head.size(); i < 33; ++i) EXPECT_EQ(r.bytes()[i], 0) << c.mode << " " << i;
  }
  // Mode 2 sends all seven colours. The length 0x18 = 24 is mode, 0x42, the count 7 and 7 × 3
  // colour bytes.
  const CommandReport seven = BuildLightModeReport(2, row);
  EXPECT_EQ(seven.length(), 0x18);
  EXPECT_EQ(seven.bytes()[5], 2);
  EXPECT_EQ(seven.bytes()[6], 0x42);
  EXPECT_EQ(seven.bytes()[7], 0x07);
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(seven.bytes()[8 + 3 * c], 1 * (c + 1));
    EXPECT_EQ(seven.bytes()[9 + 3 * c], 2 * (c + 1));
    EXPECT_EQ(seven.bytes()[10 + 3 * c], 3 * (c + 1));
  }
}

// --- Key table -------------------------------------------------------------------

KeyAssignment Row(int slot, int type, int v, int v2 = 0) {
  // key_code is used as the slot index into the key table, not as a key value.
  KeyAssignment row;
  row.key_code = slot;
  row.macro_type = type;
  row.macro_value = v;
  row.macro_value2 = v2;
  return row;
}

// The lambda keeps its own copy of the map. Unknown ids give nullopt, which the table builder must
// treat as a missing macro.
MacroLookup Macros(std::map<int, MacroRecord> macros) {
  return [macros](int id) -> std::optional<MacroRecord> {
    auto it = macros.find(id);
    if (it == macros.end()) return std::nullopt;
    return it->second;
  };
}

// With no rows and no macros the table holds its defaults. Slots 0 to 4 are family 0x10 with one
// bit each (01, 02, 04, 08, 10), slot 5 is 40 01 00, and slots 6 to 8 are zero. Nine slots of
// three bytes fill bytes 5..31.
TEST(WriteReportsTest, KeyTableDefaults) {
  const CommandReport r = BuildKeyFunctionsReport(BuildKeyTable({}, {}));
  EXPECT_EQ(r.command(), 0x09);
  EXPECT_EQ(r.length(), 0x0F);
  const std::vector<uint8_t> expected = {0x10, 0x01, 0, 0x10, 0x02, 0, 0x10, 0x04, 0, 0x10, 0x08, 0,
                                         0x10, 0x10, 0, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(r.data() + 5, r.data() + 32), expected);
}

TEST(WriteReportsTest, KeyCodesOfEveryFamily) {
  MacroRecord repeat;
  repeat.macro_id = 7;
  repeat.play_type = 0;
  repeat.play_times = 3;
  MacroRecord hold;
  hold.macro_id = 8;
  hold.play_type = 2;
  MacroRecord toggle;
  toggle.macro_id = 9;
  toggle.play_type = 3;
  MacroRecord once;
  once.macro_id = 10;
  once.play_type = 0;
  once.play_times = 0;
  // The four macros differ in play type and count: a repeat of 3, a hold, a toggle, and a
  // play-once with zero repeats.
  const MacroLookup lookup = Macros({{7, repeat}, {8, hold}, {9, toggle}, {10, once}});
  struct Case {
    KeyAssignment row;
    KeySlotCode code;
  };
  // For type 4 rows the low nibble of byte 2 follows the slot (2 or 3), and the repeat count 3
  // lands in byte 3. For type 7 only the low bytes of both values are kept, so 0x1234 and 0x0456
  // give 34 56.
  const Case cases[] = {
      {Row(0, 1, 1), {0x10, 0x01, 0x00}}, {Row(0, 1, 2), {0x10, 0x04, 0x00}},
      {Row(0, 1, 4), {0x30, 0x32, 0x03}}, {Row(0, 1, 8), {0x20, 0xFF, 0x00}},
      {Row(0, 1, 10), {0x10, 0x00, 0xF6}}, {Row(0, 1, 99), {0x10, 0x00, 0x00}},
      {Row(0, 2, 0xE1, 0), {0x70, 0x02, 0x00}}, {Row(0, 2, 0x04, 0x02), {0x70, 0x02, 0x04}},
      {Row(0, 2, 0xE1, 0x01), {0x70, 0x01, 0xE1}}, {Row(0, 3, 1), {0x80, 0x83, 0x01}},
      {Row(0, 3, 8), {0x80, 0xE2, 0x00}}, {Row(0, 3, 0), {0x80, 0x00, 0x00}},
      {Row(2, 4, 7), {0x90, 0x22, 0x03}}, {Row(2, 4, 8), {0x90, 0x42, 0x00}},
      {Row(3, 4, 9), {0x90, 0x13, 0x00}}, {Row(3, 4, 10), {0x90, 0x03, 0x00}},
      {Row(1, 4, 99), {0x10, 0x02, 0x00}},  // missing macro: slot keeps its code
      {Row(0, 5, 1), {0x40, 0x02, 0x00}}, {Row(0, 5, 3), {0x40, 0x01, 0x00}},
      {Row(0, 5, 9), {0x40, 0x00, 0x00}}, {Row(0, 6, 1), {0x60, 0x04, 0x00}},
      {Row(5, 6, 3), {0x60, 0x01, 0x00}},  // keeps bytes 2 and 3 of 40 01 00
      {Row(0, 7, 0x1234, 0x0456), {0x30, 0x34, 0x56}}, {Row(0, 8, 3), {0x80, 0x92, 0x01}},
      {Row(0, 8, 7), {0x70, 0x08, 0x07}}, {Row(0, 8, 11), {0x70, 0x01, 0x1B}},
      {Row(0, 8, 12), {0x80, 0x00, 0x00}}, {Row(0, 9, 5), {0x60, 0x00, 0x00}},
      {Row(4, 42, 1), {0x10, 0x10, 0x00}},  // unknown type: unchanged
  };
  for (const Case& c : cases) {
    // Each case builds a fresh table from one row, so every other slot keeps its default. This is
    // why the missing-macro case can expect 10 02 00 in slot 1.
    const KeyTable table = BuildKeyTable({c.row}, lookup);
    EXPECT_EQ(table[static_cast<size_t>(c.row.key_code)], c.code)
        << "type " << c.row.macro_type << " v " << c.row.macro_value;
  }
}

// Rows are applied in list order. Slots 9, 21 and -1 fall outside the nine-slot table and are
// skipped rather than written out of bounds.
TEST(WriteReportsTest, KeyTableRowsInOrderAndSlotsOutsideIgnored) {
  const KeyTable table = BuildKeyTable(
      {Row(1, 3, 2), Row(1, 3, 3), Row(9, 1, 1), Row(21, 1, 1), Row(-1, 1, 1), Row(6, 5, 2)}, {});
  // Both rows target slot 1, and the value 3 of the second row decides the code.
  EXPECT_EQ(table[1], (KeySlotCode{0x80, 0xB7, 0x00}));  // the later row wins
  EXPECT_EQ(table[6], (KeySlotCode{0x40, 0x03, 0x00}));
  const CommandReport r = BuildKeyFunctionsReport(table);
  // Slot 9 and beyond never reach the mouse: bytes 32.. stay as they were.
  EXPECT_EQ(r.bytes()[32], 0);
  EXPECT_EQ(r.bytes()[33], 0);
}

// --- Macro data ----------------------------------------------------------------------

MacroEvent Ev(int type, int value) {
  MacroEvent e;
  e.type = type;
  e.value = value;
  return e;
}

// Each press gives a down record (type 2) and an up record (type 3) of a letter cycling through
// A..Z, so n presses make 2n events.
std::vector<MacroEvent> KeyPresses(int presses) {
  std::vector<MacroEvent> events;
  for (int i = 0; i < presses; ++i) {
    events.push_back(Ev(2, 'A' + i % 26));
    events.push_back(Ev(3, 'A' + i % 26));
  }
  return events;
}

TEST(MacroUploadTest, EventEncodingAndDelayFolding) {
  // Each event becomes four bytes: a code, the delay low byte, the delay high byte, and a value.
  // An up code is the down code with 0x80 set (0x20/0xA0, 0x30/0xB0). Delays add into the event
  // before them, and a leading delay joins the first event: 20 + 30 + 5 = 55. A sum of zero or
  // below is sent as 1. The data starts with the key slot byte.
  const std::vector<MacroEvent> records = {
      Ev(1, 20),                             // before the first event
      Ev(2, 160), Ev(1, 30), Ev(1, 5),       // left Shift down: 20 + 30 + 5 ms
      Ev(2, 'A'), Ev(3, 'A'),                // no delay between: 1
      Ev(1, 0), Ev(3, 160),                  // a delay of 0: 1
      Ev(4, 0x101), Ev(1, -7), Ev(5, 1),     // button down (low byte), negative sum: 1
      Ev(6, 3), Ev(7, 3),                    // wheel records send nothing
      Ev(1, 500),                            // trailing delay into the last event
  };
  const std::vector<uint8_t> data = BuildMacroData(3, records);
  const std::vector<uint8_t> expected = {
      3,                                                 // key slot
      0x20, 55, 0, 0x02,   0x30, 1, 0, 0x04,   0xB0, 1, 0, 0x04,   0xA0, 1, 0, 0x02,
      0x10, 1, 0, 0x01,    0x90, 0xF4, 0x01, 0x01,
  };
  EXPECT_EQ(data, expected);
  // Only the six key and button records count; delays and wheel records (types 6 and 7) do not.
  EXPECT_EQ(CountMacroEvents(records), 6);
  // With no events, or with only a delay, the data is the slot byte alone.
  EXPECT_EQ(BuildMacroData(4, {}), std::vector<uint8_t>{4});
  EXPECT_EQ(BuildMacroData(4, {Ev(1, 100)}), std::vector<uint8_t>{4});
}

TEST(MacroUploadTest, SixEventsInOnePacket) {
  // Three presses make six events: 1 slot byte + 6 × 4 = 25 bytes, which fits one packet of at
  // most 27 payload bytes.
  std::vector<MacroEvent> records = KeyPresses(3);
  records.push_back(Ev(1, 500));  // ends with a delay of 500 ms
  const std::vector<CommandReport> packets = BuildMacroPackets(BuildMacroData(2, records));
  ASSERT_EQ(packets.size(), 1u);
  const CommandReport& p = packets[0];
  EXPECT_EQ(p.command(), 0x08);
  EXPECT_EQ(p.sequence(), 0x01);
  EXPECT_EQ(p.length(), 25);
  EXPECT_EQ(p.bytes()[5], 2);
  // The last event starts at data offset 1 + 5 × 4 = 21. It is the key-up 0xB0, carrying the
  // trailing 500 ms.
  EXPECT_EQ(p.bytes()[5 + 21], 0xB0);
  EXPECT_EQ(p.bytes()[5 + 22], 0xF4);  // 500 = F4 01
  EXPECT_EQ(p.bytes()[5 + 23], 0x01);
  // Byte 30 is the first byte after the 25-byte payload and must stay zero.
  EXPECT_EQ(p.bytes()[30], 0);
}

TEST(MacroUploadTest, MultiPacketLayout) {
  struct Case {
    int events;
    std::vector<std::pair<uint8_t, uint8_t>> sequence_and_length;
  };
  // Data of L = 1 + 4 × events bytes is cut into 27-byte payloads. In the sequence byte the high
  // nibble is the packet index and the low nibble the packet count: 7 events give 29 bytes, sent
  // as 27 and 2 bytes with sequences 0x02 and 0x12. 101 events give 405 = 15 × 27.
  const Case cases[] = {
      {7, {{0x02, 27}, {0x12, 2}}},
      {13, {{0x02, 27}, {0x12, 26}}},                 // L = 53
      {20, {{0x03, 27}, {0x13, 27}, {0x23, 27}}},     // L = 81: exactly three full packets
      {101, {{0x0F, 27}, {0x1F, 27}, {0x2F, 27}, {0x3F, 27}, {0x4F, 27}, {0x5F, 27}, {0x6F, 27},
             {0x7F, 27}, {0x8F, 27}, {0x9F, 27}, {0xAF, 27}, {0xBF, 27}, {0xCF, 27}, {0xDF, 27},
             {0xEF, 27}}},
  };
  for (const Case& c : cases) {
    std::vector<MacroEvent> records;
    // Alternates down and up records of 'A', so every record counts as an event.
    for (int i = 0; i < c.events; ++i) records.push_back(Ev(2 + i % 2, 'A'));
    const std::vector<uint8_t> data = BuildMacroData(1, records);
    const std::vector<CommandReport> packets = BuildMacroPackets(data);
    ASSERT_EQ(packets.size(), c.sequence_and_length.size()) << c.events;
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].sequence(), c.sequence_and_length[i].first) << c.events << " packet " << i;
      EXPECT_EQ(packets[i].length(), c.sequence_and_length[i].second) << c.events << " packet " << i;
      // Joining each packet's payload from byte 5, using its own length, must give back the data
      // exactly, with nothing lost or repeated at packet edges.
      joined.insert(joined.end(), packets[i].data() + 5, packets[i].data() + 5 + packets[i].length());
    }
    EXPECT_EQ(joined, data) << c.events;
  }
}

TEST(MacroUploadTest, MoreThan101EventsAreRefused) {
  std::vector<MacroEvent> records;
  // 102 events would need 409 bytes, more than the 405 that fifteen full packets carry. The
  // builder returns no packets at all rather than a partial upload.
  for (int i = 0; i < 102; ++i) records.push_back(Ev(2 + i % 2, 'A'));
  EXPECT_TRUE(BuildMacroPackets(BuildMacroData(1, records)).empty());
  // Delay records do not count.
  records.pop_back();
  records.push_back(Ev(1, 10));
  EXPECT_EQ(BuildMacroPackets(BuildMacroData(1, records)).size(), 15u);
}

}  // namespace
}  // namespace rodent
