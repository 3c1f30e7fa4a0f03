// The mouse firmware through its vendor interface: answers of the read
// commands, what the writes keep, checksum and command rejection, macro
// assembly and factory reset.
#include <gtest/gtest.h>

#include <string>

#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

class MouseProtocol : public MouseFixture {
 protected:
  void SetUp() override { Attach(ProWirelessModel()); }
};

TEST_F(MouseProtocol, IdentityCarriesTheModel) {
  // Every answer echoes the command in byte 0 and carries the status in byte 1; 0x00 means
  // accepted.
  const Report a = Send(Request(0x10));
  EXPECT_EQ(a[0], 0x10);
  EXPECT_EQ(a[1], 0x00);
  EXPECT_EQ(std::string(a.begin() + 4, a.begin() + 8), "RPW1");
  // The product ID is little-endian: 0x01 | 0x5A << 8 = 0x5A01.
  EXPECT_EQ(a[8] | a[9] << 8, 0x5A01);
  EXPECT_EQ(a[10], 0x11);  // sensor
  EXPECT_EQ(a[11], 0x10);  // highest rate
  EXPECT_EQ(a[12], 0);     // battery status
  EXPECT_EQ(a[13], 100);   // battery level
  EXPECT_EQ(a[14], 1);     // linked
}

TEST_F(MouseProtocol, FactoryStateReadsBack) {
  EXPECT_EQ(Send(Request(0x12))[4], 0x01);
  const Report dpi = Send(Request(0x13));
  // The low nibble is the stage count and the high nibble the current stage.
  EXPECT_EQ(dpi[4], 0x14);  // stage 1 of 4
  const int expected[6] = {8, 16, 32, 64, 128, 200};
  for (int k = 0; k < 6; ++k) {
    // Stage k takes 4 bytes from offset 5: horizontal low and high, then vertical low and high.
    // For example, stage 5 sits in bytes 25 to 28 and holds 200 in both directions.
    EXPECT_EQ(dpi[5 + 4 * k] | dpi[6 + 4 * k] << 8, expected[k]) << "horizontal " << k;
    EXPECT_EQ(dpi[7 + 4 * k] | dpi[8 + 4 * k] << 8, expected[k]) << "vertical " << k;
  }
  const Report fw = Send(Request(0x20));
  EXPECT_EQ(fw[4], 0x01);
  EXPECT_EQ(fw[5], 0x05);
  EXPECT_EQ(Send(Request(0x11))[1], 0x00);
}

// A write and the read that shows what the mouse kept.
struct WriteCase {
  const char* name;
  Report write;
  // The number of bytes handed to the write, either 33 or 65. Either way the report is padded to
  // full length.
  size_t length;
  // The read command whose answer shows what the write kept.
  uint8_t read;
  std::vector<uint8_t> expected;  // answer bytes from offset 4
};

// Turns a brace list into a vector so that the case table can hold the expected bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

TEST_F(MouseProtocol, WritesAreKeptAndReadBack) {
  const WriteCase cases[] = {
      {"report rate", Request(0x02, 0x01, 0x01, {0x08}), 65, 0x12, Bytes({0x08})},
      {"dpi stages, copies kept apart",
       Request(0x03, 0x01, 0x25, {0x23, 10, 0, 12, 0, 20, 0, 20, 0, 0x2C, 0x01, 0x2C, 0x01}), 33, 0x13,
       Bytes({0x23, 10, 0, 12, 0, 20, 0, 20, 0, 0x2C, 0x01, 0x2C, 0x01})},
      {"stage colours", Request(0x04, 0x01, 0x12, {0xCC, 0xBB, 0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
       65, 0x14, Bytes({0xCC, 0xBB, 0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
      {"lighting mode 3", Request(0x05, 0x01, 0x05, {0x03, 0x57, 0x10, 0x20, 0x30}), 65, 0x15, Bytes({0x03, 0x57})},
      {"lighting selection", Request(0x0E, 0x01, 0x01, {0x01}), 33, 0x15, Bytes({0x01, 0x01})},
      {"sensor", Request(0x06, 0x01, 0x05, {0x02, 0x01, 0x00}), 65, 0x16, Bytes({0x02, 0x01, 0x00})},
      {"power", Request(0x07, 0x01, 0x04, {0x05, 0x00, 0x01, 0x08}), 65, 0x17, Bytes({0x05, 0x00, 0x01, 0x08})},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Report w = Send(c.write, c.length);
    // The request holds the report ID at index 0, so its command is at index 1. The answer has no
    // report ID, so the command is at index 0.
    EXPECT_EQ(w[0], c.write[1]);
    EXPECT_EQ(w[1], 0x00);
    const Report r = Send(Request(c.read));
    // Answer byte k matches request byte k + 1, so the kept values are compared from offset 4.
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 4, r.begin() + 4 + static_cast<long>(c.expected.size())), c.expected);
  }
  // The lighting-selection case has moved the mode to 1 by now, yet mode 3's colours stay stored
  // in its own slot.
  const MouseState s = emu.State(mouse);
  EXPECT_EQ(s.dpi_x[0], 10);
  EXPECT_EQ(s.dpi_y[0], 12);
  EXPECT_EQ(s.lighting[3].colours[0], (std::array<uint8_t, 3>{0x10, 0x20, 0x30}));
}

TEST_F(MouseProtocol, LightingModeTwoKeepsSevenColours) {
  Report r = Request(0x05, 0x01, 0x18, {0x02, 0x42, 0x07});
  // The payload starts at byte 5 with the mode, then 0x42, then the colour count. The 21 colour
  // bytes from byte 8 fill 7 RGB triples.
  for (int k = 0; k < 21; ++k) r[8 + k] = static_cast<uint8_t>(k + 1);
  // The colours were written after Request computed its checksum, so the checksum has to be
  // recomputed.
  SetChecksum(r);
  EXPECT_EQ(Send(r, 65)[1], 0x00);
  const LightingParams l = emu.State(mouse).lighting[2];
  // 0x42 splits into brightness 4 (high nibble) and speed 2 (low nibble).
  EXPECT_EQ(l.brightness, 4);
  EXPECT_EQ(l.speed, 2);
  EXPECT_EQ(l.colour_count, 7);
  EXPECT_EQ(l.colours[0], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(l.colours[6], (std::array<uint8_t, 3>{19, 20, 21}));
  // A mode without parameters (byte 4 = 0) changes nothing.
  EXPECT_EQ(Send(Request(0x05, 0x01, 0x00), 65)[1], 0x00);
  EXPECT_EQ(emu.State(mouse).light_mode, 2);
}

TEST_F(MouseProtocol, KeyTableKeepsNineSlots) {
  Report r = Request(0x09, 0x01, 0x0F);
  // The 27 bytes from offset 5 fill nine 3-byte slots. Slot k starts at 5 + 3k, so slot 8 gets
  // 0x58 to 0x5A.
  for (int k = 0; k < 27; ++k) r[5 + k] = static_cast<uint8_t>(0x40 + k);
  SetChecksum(r);
  EXPECT_EQ(Send(r)[1], 0x00);
  const MouseState s = emu.State(mouse);
  EXPECT_EQ(s.keys[0], (std::array<uint8_t, 3>{0x40, 0x41, 0x42}));
  EXPECT_EQ(s.keys[8], (std::array<uint8_t, 3>{0x58, 0x59, 0x5A}));
}

TEST_F(MouseProtocol, ChecksumCoversBytes5To31Only) {
  struct Case {
    const char* name;
    Report request;
    uint8_t status;
  };
  Report high_bytes = Request(0x12);
  // This byte is changed after Request computed the checksum, yet the report is still accepted.
  high_bytes[33] = 0x77;  // beyond byte 32: not summed
  Report sum_1fe = Request(0x06, 0x01, 0x05, {0xFF, 0xFF});
  // Status 0x01 means the checksum was refused.
  const Case cases[] = {
      {"empty payload, checksum 0", Request(0x12), 0x00},
      {"0xFF payload", Request(0x02, 0x01, 0x01, {0x01}, 0x01), 0x00},
      {"sum 0x1FE carries 0xFE", Request(0x06, 0x01, 0x05, {0xFF, 0xFF}, 0xFE), 0x00},
      {"bytes after 32 ignored", high_bytes, 0x00},
      {"wrong checksum", Request(0x02, 0x01, 0x01, {0x01}, 0x02), 0x01},
      {"checksum over header bytes", Request(0x12, 0x00, 0x00, {}, 0x12 + 0x00), 0x01},
      {"missing checksum", Request(0x06, 0x01, 0x05, {0x01}, 0x00), 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(c.request)[1], c.status);
  }
  // When no checksum is given, Request computes one: 0xFF + 0xFF = 0x1FE, and only the low byte
  // 0xFE lands in byte 32.
  EXPECT_EQ(sum_1fe[32], 0xFE);
  // A rejected write leaves the setting alone.
  EXPECT_EQ(emu.State(mouse).report_rate, 0x01);
}

TEST_F(MouseProtocol, RejectsUnknownCommandsAndBadValues) {
  const struct {
    const char* name;
    Report request;
    uint8_t status;
  } cases[] = {
      {"unknown command 0x01", Request(0x01), 0x02},
      {"unknown command 0x18", Request(0x18), 0x02},
      {"unknown command 0xC0", Request(0xC0), 0x02},
      {"rate code not in the table", Request(0x02, 0x01, 0x01, {0x03}), 0x04},
      {"rate above the mouse's highest", Request(0x02, 0x01, 0x01, {0x20}), 0x04},
      {"no dpi stages", Request(0x03, 0x01, 0x25, {0x00}), 0x04},
      {"current stage beyond count", Request(0x03, 0x01, 0x25, {0x33}), 0x04},
      {"factory reset without its magic", Request(0x0F, 0x01, 0x01, {0x00}), 0x04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Report a = Send(c.request);
    EXPECT_EQ(a[0], c.request[1]);
    EXPECT_EQ(a[1], c.status);
  }
  // 0x10 matches the highest rate that the identity answer reports in byte 11, so the 0x20 above
  // it is refused.
  EXPECT_EQ(Send(Request(0x02, 0x01, 0x01, {0x10}))[1], 0x00);  // 2000 Hz is its highest
}

TEST_F(MouseProtocol, HighRateModelTakes8000Hz) {
  // Attaching again swaps in the other model for this test alone.
  Attach(Swift8kModel());
  EXPECT_EQ(Send(Request(0x02, 0x01, 0x01, {0x40}), 65)[1], 0x00);
  EXPECT_EQ(Send(Request(0x12))[4], 0x40);
  EXPECT_EQ(Send(Request(0x10))[10], 0x95);
}

TEST_F(MouseProtocol, KeyProbeTravelsWithReportId52) {
  Report probe{};
  // The probe uses its own report ID 0x52 instead of 0, which is why the answer has 64 data bytes.
  probe[0] = 0x52;
  probe[1] = 0x52;
  probe[2] = 3;
  Report a{};
  ASSERT_EQ(Exchange(*handle, probe, 65, a), 64);
  EXPECT_EQ(a[0], 0x52);
  EXPECT_EQ(a[1], 0x00);
  EXPECT_EQ(emu.State(mouse).key_probes, 1);
  // The mouse counts each probe and keeps the key number taken from byte 2.
  EXPECT_EQ(emu.State(mouse).last_probed_key, 3);
}

TEST_F(MouseProtocol, FactoryResetRestoresDefaults) {
  const MouseState factory = emu.State(mouse);
  Send(Request(0x02, 0x01, 0x01, {0x08}), 65);
  Send(Request(0x0E, 0x01, 0x02, {0x11}));
  // A one-packet macro transfer: byte 3 = 0x01 means packet 0 of 1, and the payload starts with
  // slot 2.
  Send(Request(0x08, 0x01, 0x05, {0x02, 0x30, 0x01, 0x00, 0x04}));
  ASSERT_EQ(emu.State(mouse).macros.size(), 1u);
  // Only the payload 0xFF resets; 0x00 is refused with 0x04.
  EXPECT_EQ(Send(Request(0x0F, 0x01, 0x01, {0xFF}))[1], 0x00);
  const MouseState s = emu.State(mouse);
  EXPECT_EQ(s.report_rate, factory.report_rate);
  EXPECT_EQ(s.light_mode, factory.light_mode);
  EXPECT_EQ(s.dpi_x, factory.dpi_x);
  EXPECT_EQ(s.keys, factory.keys);
  EXPECT_TRUE(s.macros.empty());
  EXPECT_EQ(s.factory_resets, 1);
}

// Macro data: D = slot, then 4 bytes per event; up to 27 bytes per packet,
// packet i of P carries i * 16 + P in byte 3.
class MacroTransfer : public MouseProtocol {
 protected:
  static std::vector<uint8_t> Block(int slot, int events) {
    // The slot byte comes first. Each event then adds 4 bytes: 0x30 or 0xB0 in turn, e + 1, 0, and
    // 4 + e % 26.
    std::vector<uint8_t> d{static_cast<uint8_t>(slot)};
    for (int e = 0; e < events; ++e) {
      d.insert(d.end(), {static_cast<uint8_t>(e % 2 ? 0xB0 : 0x30), static_cast<uint8_t>(e + 1), 0,
                         static_cast<uint8_t>(4 + e % 26)});
    }
    return d;
  }
  static std::vector<Report> Packets(const std::vector<uint8_t>& d) {
    // The packet count rounds up. For example, 7 events make 1 + 28 = 29 bytes, which gives 2
    // packets of 27 and 2 bytes with 0x02 and 0x12 in byte 3. 101 events make 405 bytes, exactly
    // 15 packets. 0 events still send one packet holding only the slot.
    const size_t count = (d.size() + 26) / 27;
    std::vector<Report> out;
    for (size_t i = 0; i < count; ++i) {
      // Every packet but the last is full; the last one carries the remainder.
      const size_t len = i + 1 < count ? 27 : d.size() - 27 * i;
      Report r = Request(0x08, static_cast<uint8_t>(i * 16 + count), static_cast<uint8_t>(len));
      std::copy(d.begin() + static_cast<long>(27 * i), d.begin() + static_cast<long>(27 * i + len), r.begin() + 5);
      SetChecksum(r);
      out.push_back(r);
    }
    return out;
  }
};

TEST_F(MacroTransfer, AssemblesBlocksOfEverySize) {
  for (int events : {0, 6, 7, 20, 101}) {
    SCOPED_TRACE(events);
    const std::vector<uint8_t> d = Block(2, events);
    const std::vector<Report> packets = Packets(d);
    if (events == 7) {
      ASSERT_EQ(packets.size(), 2u);
      EXPECT_EQ(packets[0][3], 0x02);
      EXPECT_EQ(packets[1][3], 0x12);
      EXPECT_EQ(packets[1][4], 2);
    }
    if (events == 101) {
      EXPECT_EQ(packets.size(), 15u);
    }
    for (const Report& p : packets) EXPECT_EQ(Send(p)[1], 0x00);
    const MouseState s = emu.State(mouse);
    ASSERT_EQ(s.macros.count(2), 1u);
    // The mouse keeps the event bytes without the leading slot byte.
    EXPECT_EQ(s.macros.at(2), std::vector<uint8_t>(d.begin() + 1, d.end()));
  }
}

TEST_F(MacroTransfer, MissingPacketDiscardsTheTransfer) {
  // 1 + 80 = 81 bytes make exactly 3 full packets.
  const std::vector<Report> packets = Packets(Block(4, 20));  // 3 packets
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(Send(packets[0])[1], 0x00);
  EXPECT_NE(Send(packets[2])[1], 0x00);  // packet 1 never arrived
  EXPECT_EQ(emu.State(mouse).macros.count(4), 0u);
  // The next complete transfer is taken, and leaves other slots alone.
  for (const Report& p : Packets(Block(5, 2))) Send(p);
  // Once packet 1 is missed, the transfer has to restart from packet 0. A complete resend is then
  // accepted.
  for (const Report& p : packets) EXPECT_EQ(Send(p)[1], 0x00);
  EXPECT_EQ(emu.State(mouse).macros.count(4), 1u);
  EXPECT_EQ(emu.State(mouse).macros.at(5).size(), 8u);
}

TEST_F(MacroTransfer, ShortPacketBeforeTheLastIsRejected) {
  // Byte 3 = 0x02 marks packet 0 of 2, which must be full, but it carries only 10 bytes.
  Report r = Request(0x08, 0x02, 10, {1, 0x30, 1, 0, 4});
  EXPECT_NE(Send(r)[1], 0x00);
  EXPECT_TRUE(emu.State(mouse).macros.empty());
}

}  // namespace
