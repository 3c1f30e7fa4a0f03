// The boot loader interface: upgrade reports, CRC checks, image assembly.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

using Upgrade = std::array<uint8_t, 64>;

// Builds a control report filled with 0xFF: report ID 5, byte 1 0x02, and bytes 2 and 4 as given.
// The tests use (0x02, 0x01) to start an upgrade and (0x06, 0x02) to finish one.
Upgrade Fixed(uint8_t b2, uint8_t b4) {
  Upgrade r;
  r.fill(0xFF);
  r[0] = 0x05;
  r[1] = 0x02;
  r[2] = b2;
  r[3] = 0x00;
  r[4] = b4;
  return r;
}

// A data report carrying chunks first.. of `image` (at most three).
Upgrade Data(const std::vector<uint8_t>& image, size_t first, size_t blocks) {
  Upgrade r;
  r.fill(0xFF);
  r[0] = 0x05;
  r[1] = 0x02;
  // Byte 2 is the payload length, 20 per block. Three blocks fill the report exactly: 4 + 3 × 20 =
  // 64.
  r[2] = static_cast<uint8_t>(20 * blocks);
  r[3] = 0x00;
  for (size_t k = 0; k < blocks; ++k) {
    uint8_t* b = r.data() + 4 + 20 * k;
    const size_t chunk = first + k;
    b[0] = static_cast<uint8_t>(chunk);
    b[1] = static_cast<uint8_t>(chunk >> 8);
    for (size_t i = 0; i < 16; ++i) {
      const size_t at = chunk * 16 + i;
      // Chunk c covers image bytes 16c..16c+15. Bytes past the end of the image are sent as 0xFF.
      b[2 + i] = at < image.size() ? image[at] : 0xFF;
    }
    // The CRC covers the 2-byte chunk number and the 16 data bytes, and is stored low byte first
    // in bytes 18 and 19.
    const uint16_t crc = Crc16Modbus(b, 18);
    b[18] = static_cast<uint8_t>(crc);
    b[19] = static_cast<uint8_t>(crc >> 8);
  }
  return r;
}

TEST(Crc16Modbus, MatchesTheCheckValue) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 0x4B37 is the standard CRC-16/MODBUS check value for "123456789". An empty input returns the
  // initial value 0xFFFF unchanged.
  EXPECT_EQ(Crc16Modbus(digits, sizeof digits), 0x4B37);
  EXPECT_EQ(Crc16Modbus(digits, 0), 0xFFFF);
}

class BootLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mouse = emu.AddModel(Swift8kModel());
    EXPECT_TRUE(emu.EnterUpgradeMode(mouse, Link::kCable));
    for (const HidDeviceInfo& i : emu.Backend().Enumerate()) {
      // Only the cable device in upgrade mode exposes this interface: usage page 0xFFEF, usage 0,
      // product 0x5A03.
      if (i.usage_page == 0xFFEF && i.usage == 0 && i.product_id == 0x5A03) path = i.path;
    }
    ASSERT_FALSE(path.empty());
    handle = emu.Backend().Open(path);
    ASSERT_NE(handle, nullptr);
  }
  uint8_t Send(const Upgrade& r) {
    EXPECT_EQ(handle->Write(r.data(), r.size()), 64);
    Upgrade a{};
    EXPECT_EQ(handle->Read(a.data(), a.size(), 100), 64);
    EXPECT_EQ(a[0], 0x05);  // report ID 5 is not stripped
    // Byte 3 of the answer is the status. The tests treat 0 as accepted and any other value as
    // rejected.
    return a[3];
  }
  void Transfer(const std::vector<uint8_t>& image) {
    EXPECT_EQ(Send(Fixed(0x02, 0x01)), 0);
    // Rounds the image up to whole 16-byte chunks and sends them three per report. For example,
    // 100 bytes make 7 chunks, sent as 0-2, 3-5 and the single chunk 6.
    const size_t chunks = (image.size() + 15) / 16;
    for (size_t c = 0; c < chunks; c += 3) EXPECT_EQ(Send(Data(image, c, std::min<size_t>(3, chunks - c))), 0);
    EXPECT_EQ(Send(Fixed(0x06, 0x02)), 0);
  }

  FakeClock clock;
  Emulator emu{clock};
  int mouse = -1;
  std::string path;
  std::unique_ptr<HidHandle> handle;
};

TEST_F(BootLoaderTest, AssemblesTheImage) {
  // All four sizes run on one fixture. Each transfer starts again with the start report, and the
  // expected image holds only the current size, padded to 16 bytes (30 to 32, 100 to 112).
  for (size_t size : {30u, 96u, 100u, 1000u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    Transfer(image);
    const BootLoaderState s = emu.BootLoader(mouse);
    EXPECT_TRUE(s.started);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.crc_errors, 0);
    ASSERT_EQ(s.image.size(), (size + 15) / 16 * 16);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), s.image.begin()));
    EXPECT_TRUE(std::all_of(s.image.begin() + static_cast<long>(size), s.image.end(),
                            [](uint8_t b) { return b == 0xFF; }));
  }
}

TEST_F(BootLoaderTest, RejectsABadCrcAndKeepsNothingOfThatReport) {
  std::vector<uint8_t> image(48, 0x5A);
  EXPECT_EQ(Send(Fixed(0x02, 0x01)), 0);
  // The three flips hit the chunk number of block 0, a data byte of block 1 and the CRC high byte
  // of block 2. Each flip breaks that block's CRC check.
  for (size_t at : {4u + 0u, 4u + 20u + 7u, 4u + 40u + 19u}) {  // chunk number, data, CRC byte
    Upgrade bad = Data(image, 0, 3);
    bad[at] ^= 0x01;
    EXPECT_NE(Send(bad), 0) << at;
  }
  BootLoaderState s = emu.BootLoader(mouse);
  EXPECT_EQ(s.crc_errors, 3);
  // A report with any bad block adds none of its blocks to the image, so after three rejects the
  // image is still empty.
  EXPECT_TRUE(s.image.empty());
  EXPECT_EQ(Send(Data(image, 0, 3)), 0);
  EXPECT_EQ(emu.BootLoader(mouse).image.size(), 48u);
}

TEST_F(BootLoaderTest, DataBeforeStartIsRejected) {
  // Data and finish reports are both refused until a start report has been accepted.
  EXPECT_NE(Send(Data(std::vector<uint8_t>(16, 1), 0, 1)), 0);
  EXPECT_NE(Send(Fixed(0x06, 0x02)), 0);
  Upgrade odd = Fixed(0x02, 0x01);
  EXPECT_EQ(Send(odd), 0);
  odd[2] = 25;  // not a multiple of 20
  EXPECT_NE(Send(odd), 0);
  EXPECT_FALSE(emu.BootLoader(mouse).finished);
}

TEST_F(BootLoaderTest, InterfaceComesAndGoesWithUpgradeMode) {
  std::vector<HotplugEvent> events;
  emu.SetHotplugCallback([&](const HotplugEvent& e) { events.push_back(e); });
  emu.LeaveUpgradeMode(mouse);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].added);
  EXPECT_EQ(events[0].info.usage_page, 0xFFEF);
  Upgrade r = Fixed(0x02, 0x01);
  // Once the interface is removed, a write through the handle opened earlier fails with -1.
  EXPECT_EQ(handle->Write(r.data(), r.size()), -1);
  EXPECT_TRUE(emu.EnterUpgradeMode(mouse, Link::kCable));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1].added);
  EXPECT_EQ(events[1].info.product_id, 0x5A03);
}

}  // namespace
