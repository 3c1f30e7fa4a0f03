// The receiver: commands for its linked mouse, the link and battery reports,
// and where the mouse's own reports go.
#include <gtest/gtest.h>

#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

class ReceiverTest : public MouseFixture {
 protected:
  // The mouse has only a receiver link, so the fixture's handle talks through the receiver and the
  // battery starts at 80.
  void SetUp() override { Attach(ProWirelessModel(), {.cable = false, .receiver = true, .battery_level = 80}); }
  Report ReadReport(int timeout_ms = 10) {
    Report a{};
    // The read asks for 33 bytes, so longer reports come back cut to that length.
    EXPECT_GT(handle->Read(a.data(), 33, timeout_ms), 0);
    return a;
  }
};

TEST_F(ReceiverTest, ForwardsCommandsToItsLinkedMouse) {
  EXPECT_EQ(Send(Request(0x02, 0x01, 0x01, {0x02}), 65)[1], 0x00);
  EXPECT_EQ(emu.State(mouse).report_rate, 0x02);
  const Report id = Send(Request(0x10));
  EXPECT_EQ(id[13], 80);
  EXPECT_EQ(id[14], 1);
  EXPECT_EQ(Send(Request(0x20))[5], 0x05);
  // The receiver passes the request through unchanged, and the mouse refuses the bad checksum with
  // status 0x01.
  EXPECT_EQ(Send(Request(0x12, 0, 0, {}, 0x01))[1], 0x01);  // the mouse checks the checksum
}

TEST_F(ReceiverTest, MouseOffThenOn) {
  emu.SetMouseOn(mouse, false);
  Report c0 = ReadReport();
  EXPECT_EQ(c0[0], 0xC0);
  EXPECT_EQ(c0[1], 0x00);
  // Going off sends a 0xC0 report with the link byte at 0 and the battery level in byte 2.
  EXPECT_EQ(c0[2], 80);
  // Identity fails (non-zero status) but shows the link byte 0; other commands fail too.
  Report id = Send(Request(0x10));
  EXPECT_NE(id[1], 0x00);
  EXPECT_EQ(id[14], 0);
  EXPECT_NE(Send(Request(0x02, 0x01, 0x01, {0x08}), 65)[1], 0x00);
  EXPECT_EQ(emu.State(mouse).report_rate, 0x01);
  emu.PressDpiButton(mouse);  // nowhere to go
  Report none{};
  // With the mouse off, its button report is never delivered, so the read times out with 0.
  EXPECT_EQ(handle->Read(none.data(), 33, 10), 0);

  emu.SetMouseOn(mouse, true);
  c0 = ReadReport();
  EXPECT_EQ(c0[0], 0xC0);
  EXPECT_EQ(c0[1], 0x01);
  EXPECT_EQ(Send(Request(0x10))[1], 0x00);
}

TEST_F(ReceiverTest, AnswersIdentityWhileUnlinkedWhenAsked) {
  Attach(ProWirelessModel(),
         {.cable = false, .receiver = true, .mouse_on = false, .identity_when_unlinked = true});
  const Report id = Send(Request(0x10));
  EXPECT_EQ(id[1], 0x00);
  EXPECT_EQ(std::string(id.begin() + 4, id.begin() + 8), "RPW1");
  EXPECT_EQ(id[14], 0);
}

TEST_F(ReceiverTest, BatteryChangesAreReported) {
  emu.SetBattery(mouse, 55, 1);
  const Report c0 = ReadReport();
  EXPECT_EQ(c0[0], 0xC0);
  EXPECT_EQ(c0[1], 0x01);
  EXPECT_EQ(c0[2], 55);
  EXPECT_EQ(c0[3], 1);
  // A 0xC0 report is sent only when the level or status actually changes.
  emu.SetBattery(mouse, 55, 1);  // no change, no report
  Report none{};
  EXPECT_EQ(handle->Read(none.data(), 33, 10), 0);
  EXPECT_EQ(Send(Request(0x10))[13], 55);
}

TEST_F(ReceiverTest, DpiButtonReportsGoThroughTheCableWhenPlugged) {
  emu.PressDpiButton(mouse);
  Report c2 = ReadReport();
  EXPECT_EQ(c2[0], 0xC2);
  // Byte 1 carries the stage byte after the press: the stage moves from 1 to 2 while the count
  // stays 4.
  EXPECT_EQ(c2[1], 0x24);  // stage 2 of 4
  emu.Plug(mouse, Link::kCable, true);
  auto cable = emu.Backend().Open(emu.Path(mouse, Link::kCable));
  ASSERT_NE(cable, nullptr);
  emu.PressDpiButton(mouse);
  Report a{};
  ASSERT_EQ(cable->Read(a.data(), 33, 10), 33);
  EXPECT_EQ(a[1], 0x34);
  // Once the cable is plugged, the mouse's own reports go only to the cable, and the receiver
  // hears nothing.
  EXPECT_EQ(handle->Read(a.data(), 33, 10), 0);
  // The stage wraps after the last active one.
  emu.PressDpiButton(mouse);
  ASSERT_EQ(cable->Read(a.data(), 33, 10), 33);
  // From stage 3 of 4 the next press wraps round to stage 0.
  EXPECT_EQ(a[1], 0x04);
}

TEST_F(ReceiverTest, UnpluggedReceiverDropsTheLinkSilently) {
  emu.Plug(mouse, Link::kReceiver, false);
  // The receiver is unplugged when the mouse goes off, so no 0xC0 report is queued.
  emu.SetMouseOn(mouse, false);
  emu.Plug(mouse, Link::kReceiver, true);
  auto h = emu.Backend().Open(emu.Path(mouse, Link::kReceiver));
  Report a{};
  // The exchange does not fail on I/O; the receiver answers, but with a non-zero status.
  EXPECT_NE(Exchange(*h, Request(0x10), 33, a), -1);
  EXPECT_NE(a[1], 0x00);
}

TEST_F(ReceiverTest, InjectedReportsReachTheHost) {
  emu.InjectInput(mouse, Link::kReceiver, {0xC0, 0x00, 0x55, 0x01});
  Report a{};
  // An injected report is delivered exactly as given, so the read returns only its 4 bytes.
  ASSERT_EQ(handle->Read(a.data(), 33, 10), 4);
  EXPECT_EQ(a[0], 0xC0);
  EXPECT_EQ(a[2], 0x55);
}

}  // namespace
