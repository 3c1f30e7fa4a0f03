// The HID behaviour the emulator keeps for every handle: padding, report ID
// stripping, late reports, unplugging, enumeration and hot-plug events.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

class HidSemantics : public MouseFixture {
 protected:
  void SetUp() override { Attach(ProWirelessModel()); }
};

TEST_F(HidSemantics, ShortWritesArePaddedToTheReportLength) {
  Report r = Request(0x12);
  r[40] = 0x99;  // beyond the 33 bytes written: must not reach the device
  EXPECT_EQ(handle->Write(r.data(), 33), 65);
  const std::vector<WrittenReport> w = emu.Writes(mouse, Link::kCable);
  ASSERT_EQ(w.size(), 1u);
  ASSERT_EQ(w[0].data.size(), 65u);
  EXPECT_EQ(w[0].data[1], 0x12);
  EXPECT_TRUE(std::all_of(w[0].data.begin() + 33, w[0].data.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(w[0].path, emu.Path(mouse, Link::kCable));
}

TEST_F(HidSemantics, WritesTheInterfaceCannotTakeFail) {
  std::array<uint8_t, 80> big{};
  EXPECT_EQ(handle->Write(big.data(), 66), -1);      // longer than the report
  EXPECT_EQ(handle->Write(big.data(), 0), -1);
  big[0] = 0x07;                                     // a report ID it does not have
  EXPECT_EQ(handle->Write(big.data(), 65), -1);
  auto mouse_iface = emu.Backend().Open(emu.Path(mouse, Link::kCable, 0));
  ASSERT_NE(mouse_iface, nullptr);
  const Report r = Request(0x10);
  EXPECT_EQ(mouse_iface->Write(r.data(), 33), -1);   // no output reports there
  EXPECT_FALSE(handle->LastError().empty());
}

TEST_F(HidSemantics, ReportIdZeroIsStrippedAndReadsAreCutToLength) {
  const Report r = Request(0x20);
  ASSERT_GT(handle->Write(r.data(), 33), 0);
  std::array<uint8_t, 8> small{};
  EXPECT_EQ(handle->Read(small.data(), small.size(), 30), 8);
  EXPECT_EQ(small[0], 0x20);  // first data byte, no report ID
  EXPECT_EQ(small[1], 0x00);
  EXPECT_EQ(small[4], 0x01);
  ASSERT_GT(handle->Write(r.data(), 65), 0);
  Report a{};
  EXPECT_EQ(handle->Read(a.data(), a.size(), 30), 64);  // 64 data bytes
}

TEST_F(HidSemantics, ReportArrivingAfterTimeoutGoesToTheNextRead) {
  FaultPlan slow;
  slow.latency_ms = 50;
  emu.SetFaults(mouse, Link::kCable, slow);
  const Report r = Request(0x12);
  const int64_t start = clock.NowMs();
  ASSERT_GT(handle->Write(r.data(), 33), 0);
  Report a{};
  EXPECT_EQ(handle->Read(a.data(), 33, 30), 0);     // not there yet
  EXPECT_EQ(clock.NowMs() - start, 30);             // the fake clock moved by the wait
  EXPECT_EQ(handle->Read(a.data(), 33, 30), 33);    // arrives 20 ms into this read
  EXPECT_EQ(a[0], 0x12);
  EXPECT_EQ(clock.NowMs() - start, 50);
}

TEST_F(HidSemantics, EmptyQueueReturnsAtOnceOnTheFakeClock) {
  Report a{};
  const int64_t start = clock.NowMs();
  EXPECT_EQ(handle->Read(a.data(), 33, 100), 0);
  EXPECT_EQ(clock.NowMs() - start, 100);
  EXPECT_EQ(handle->Read(a.data(), 33, -1), 0);     // would block forever: returns instead
  EXPECT_EQ(handle->Read(a.data(), 33, 0), 0);
}

TEST_F(HidSemantics, EveryOpenHandleReceivesInputReports) {
  auto second = emu.Backend().Open(emu.Path(mouse, Link::kCable));
  ASSERT_NE(second, nullptr);
  emu.PressDpiButton(mouse);
  Report a{}, b{};
  EXPECT_GT(handle->Read(a.data(), 65, 10), 0);
  EXPECT_GT(second->Read(b.data(), 65, 10), 0);
  EXPECT_EQ(a[0], 0xC2);
  EXPECT_EQ(a, b);
  // A handle opened later does not see what was sent before.
  auto third = emu.Backend().Open(emu.Path(mouse, Link::kCable));
  EXPECT_EQ(third->Read(b.data(), 65, 10), 0);
}

TEST_F(HidSemantics, UnplugFailsOpenHandlesAndHidesTheDevice) {
  std::vector<HotplugEvent> events;
  emu.SetHotplugCallback([&](const HotplugEvent& e) { events.push_back(e); });
  const std::string path = emu.Path(mouse, Link::kCable);
  emu.Plug(mouse, Link::kCable, false);
  Report a{};
  const Report r = Request(0x10);
  EXPECT_EQ(handle->Write(r.data(), 33), -1);
  EXPECT_EQ(handle->Read(a.data(), 33, 30), -1);
  EXPECT_EQ(emu.Backend().Open(path), nullptr);
  EXPECT_TRUE(emu.Backend().Enumerate().empty());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(events[2].added);
  EXPECT_EQ(events[2].info.interface_number, 2);
  EXPECT_EQ(events[2].info.path, path);
  EXPECT_EQ(events[2].info.product_id, 0x5A01);

  emu.Plug(mouse, Link::kCable, true);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_TRUE(events[5].added);
  EXPECT_EQ(events[5].info.usage_page, 0xFF01);
  // The old handle stays dead; a new one works.
  EXPECT_EQ(handle->Write(r.data(), 33), -1);
  auto fresh = emu.Backend().Open(path);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Exchange(*fresh, r, 33, a), 33);
  EXPECT_EQ(a[1], 0x00);
}

TEST_F(HidSemantics, UnknownPathsDoNotOpen) {
  for (const char* p : {"", "emu:", "emu:9:2", "emu:1:7", "emu:1:2x", "/dev/hidraw0"}) {
    EXPECT_EQ(emu.Backend().Open(p), nullptr) << p;
  }
}

TEST(HidLifetime, HandleOutlivingTheEmulatorFails) {
  FakeClock clock;
  std::unique_ptr<HidHandle> h;
  {
    Emulator emu(clock);
    const int m = emu.AddModel(Swift8kModel());
    h = emu.Backend().Open(emu.Path(m, Link::kCable));
    ASSERT_NE(h, nullptr);
  }
  const Report r = Request(0x10);
  Report a{};
  EXPECT_EQ(h->Write(r.data(), 33), -1);
  EXPECT_EQ(h->Read(a.data(), 33, 10), -1);
}

TEST(HidRealClock, ReadWaitsForALateAnswer) {
  Emulator emu;  // system clock
  const int m = emu.AddModel(Swift8kModel());
  FaultPlan slow;
  slow.latency_ms = 5;
  emu.SetFaults(m, Link::kCable, slow);
  auto h = emu.Backend().Open(emu.Path(m, Link::kCable));
  Report a{};
  ASSERT_EQ(Exchange(*h, Request(0x10), 33, a, 2000), 33);
  EXPECT_EQ(a[0], 0x10);
  EXPECT_EQ(h->Read(a.data(), 33, 1), 0);  // nothing more
}

}  // namespace

namespace {

// A reader that sleeps until input arrives is told once for every report: an
// answer to its own request and a report the mouse sends by itself alike, and
// nothing once it stopped listening.
TEST_F(HidSemantics, InputListenerHearsEveryReport) {
  int heard = 0;
  ASSERT_TRUE(handle->SetInputListener([&] { ++heard; }));
  const Report r = Request(0x20);
  ASSERT_GT(handle->Write(r.data(), 33), 0);
  EXPECT_EQ(heard, 1);
  emu.PressDpiButton(mouse);
  EXPECT_EQ(heard, 2);
  Report a{};
  EXPECT_GT(handle->Read(a.data(), a.size(), 30), 0);
  EXPECT_GT(handle->Read(a.data(), a.size(), 30), 0);
  EXPECT_EQ(heard, 2) << "reading is not hearing";
  handle->SetInputListener(nullptr);
  emu.PressDpiButton(mouse);
  EXPECT_EQ(heard, 2);
}

}  // namespace
