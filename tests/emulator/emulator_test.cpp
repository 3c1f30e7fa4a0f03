/*
 * Checks what the emulator shows to a host. For the default scenario it checks which HID
 * interfaces are listed, with their ids, usages, release and path. It also checks that the
 * identity command gives the same answer through the cable and the receiver.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator/emulator.h"
#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

class EmulatorTest : public ::testing::Test {
 protected:
  FakeClock clock;
  Emulator emu{clock};
};

TEST_F(EmulatorTest, EnumeratesEveryInterfaceOfPluggedDevices) {
  ASSERT_TRUE(emu.LoadScenario(Emulator::DefaultScenario()));
  const std::vector<HidDeviceInfo> all = emu.Backend().Enumerate();
  // RPW1: cable device unplugged, receiver plugged (3 interfaces); RS8K cable (3).
  ASSERT_EQ(all.size(), 6u);
  auto find = [&](uint16_t pid, int iface) {
    return std::find_if(all.begin(), all.end(), [&](const HidDeviceInfo& i) {
      return i.product_id == pid && i.interface_number == iface;
    });
  };
  auto receiver = find(0x5A02, 2);
  ASSERT_NE(receiver, all.end());
  EXPECT_EQ(receiver->vendor_id, 0x1209);
  EXPECT_EQ(receiver->usage_page, 0x0001);
  EXPECT_EQ(receiver->usage, 0x0000);
  auto cable = find(0x5A03, 2);
  ASSERT_NE(cable, all.end());
  EXPECT_EQ(cable->usage_page, 0xFF01);
  EXPECT_EQ(cable->usage, 0x0010);
  EXPECT_EQ(cable->release, 0x0134);
  EXPECT_EQ(cable->path, emu.Path(1, Link::kCable));
  // The vendor interface of product 0x5A01 is missing because that cable is unplugged.
  EXPECT_EQ(find(0x5A01, 2), all.end());
  auto mouse_iface = find(0x5A03, 0);
  ASSERT_NE(mouse_iface, all.end());
  EXPECT_EQ(mouse_iface->usage, 0x0002);
}

TEST_F(EmulatorTest, IdentityAnswerThroughCableAndReceiver) {
  // Attaching by both links creates two paths to one mouse, so the loop checks that each gives the
  // same identity answer.
  const int m = emu.AddModel(ProWirelessModel(), {.cable = true, .receiver = true});
  for (Link link : {Link::kCable, Link::kReceiver}) {
    auto h = emu.Backend().Open(emu.Path(m, link));
    ASSERT_NE(h, nullptr);
    std::array<uint8_t, 65> a{};
    ASSERT_EQ(Exchange(*h, Request(0x10), 33, a), 33);
    // The answer starts at the command byte: report ID 0 of the request does not come back, and
    // byte 0 echoes 0x10.
    EXPECT_EQ(a[0], 0x10);
    EXPECT_EQ(a[1], 0x00);
    EXPECT_EQ(std::string(a.begin() + 4, a.begin() + 8), "RPW1");
    EXPECT_EQ(a[10], 0x11);
    EXPECT_EQ(a[11], 0x10);
    EXPECT_EQ(a[13], 100);
    EXPECT_EQ(a[14], 1);
  }
}

}  // namespace
