// Fault injection on one connection.
#include <gtest/gtest.h>

#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

class Faults : public MouseFixture {
 protected:
  void SetUp() override { Attach(Swift8kModel()); }
  // Replaces the whole fault plan of the cable link, so an empty plan clears every fault;
  // StatusAnswersUntilCleared depends on that.
  void Plan(FaultPlan p) { emu.SetFaults(mouse, Link::kCable, p); }
};

TEST_F(Faults, DroppedAnswersStillChangeTheMouse) {
  FaultPlan p;
  // With two answers to drop, the first two exchanges return 0 bytes. The third is answered in
  // full and shows that the dropped rate write still took effect.
  p.drop_answers = 2;
  Plan(p);
  Report a{};
  EXPECT_EQ(Exchange(*handle, Request(0x02, 0x01, 0x01, {0x08}), 65, a), 0);
  EXPECT_EQ(Exchange(*handle, Request(0x12), 33, a), 0);
  EXPECT_EQ(Exchange(*handle, Request(0x12), 33, a), 33);
  EXPECT_EQ(a[4], 0x08);
  // Each dropped answer counts the plan's counter down, so it ends at 0 after two.
  EXPECT_EQ(emu.Faults(mouse, Link::kCable).drop_answers, 0);
}

TEST_F(Faults, StatusAnswersUntilCleared) {
  FaultPlan p;
  // A count of -1 has no limit: every answer carries the status until the plan is replaced.
  p.status_answers = -1;
  p.status = 0x07;
  Plan(p);
  Report a{};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Exchange(*handle, Request(0x10), 33, a), 33);
    EXPECT_EQ(a[1], 0x07);
  }
  Plan({});
  ASSERT_EQ(Exchange(*handle, Request(0x10), 33, a), 33);
  EXPECT_EQ(a[1], 0x00);
}

TEST_F(Faults, FailedWritesNeverReachTheMouse) {
  FaultPlan p;
  p.fail_writes = 1;
  Plan(p);
  const Report r = Request(0x02, 0x01, 0x01, {0x08});
  EXPECT_EQ(handle->Write(r.data(), 65), -1);
  EXPECT_EQ(emu.State(mouse).report_rate, 0x01);
  // The refused write still appears in the write log, marked as failed.
  const auto w = emu.Writes(mouse, Link::kCable);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].failed);
  EXPECT_EQ(handle->Write(r.data(), 65), 65);
  EXPECT_EQ(emu.State(mouse).report_rate, 0x08);
}

TEST_F(Faults, ShortAndGarbageAnswers) {
  FaultPlan p;
  // Both faults have a count of 1, so they hit the same first answer. Only the second answer comes
  // back whole.
  p.short_answers = 1;
  p.short_length = 3;
  p.garbage_answers = 1;
  Plan(p);
  Report a{};
  // The first answer is garbage and cut to 3 bytes; the second is whole.
  EXPECT_EQ(Exchange(*handle, Request(0x10), 33, a), 3);
  EXPECT_EQ(Exchange(*handle, Request(0x10), 33, a), 33);
  EXPECT_EQ(a[1], 0x00);
  // Byte 4 of a good identity answer starts the device code.
  EXPECT_EQ(a[4], 'R');
}

TEST_F(Faults, LatencyDelaysEveryReport) {
  FaultPlan p;
  p.latency_ms = 7;
  Plan(p);
  Report a{};
  const int64_t start = clock.NowMs();
  ASSERT_EQ(Exchange(*handle, Request(0x10), 33, a, 30), 33);
  // On the fake clock the exchange waits for exactly the 7 ms of latency, well inside its 30 ms
  // limit.
  EXPECT_EQ(clock.NowMs() - start, 7);
  emu.PressDpiButton(mouse);
  // The mouse's own reports are delayed too. The button report is not there after 5 of its 7 ms,
  // and it arrives during the next 5 ms read, without the report ID.
  EXPECT_EQ(handle->Read(a.data(), 65, 5), 0);
  EXPECT_EQ(handle->Read(a.data(), 65, 5), 64);
  EXPECT_EQ(a[0], 0xC2);
}

}  // namespace

namespace {

TEST_F(Faults, DeviceVanishesMidCommand) {
  std::vector<HotplugEvent> events;
  emu.SetHotplugCallback([&](const HotplugEvent& e) { events.push_back(e); });
  FaultPlan p;
  // The first exchange is write 1. The second write is delivered, and then the device disappears.
  p.vanish_after_writes = 2;
  Plan(p);
  Report a{};
  EXPECT_EQ(Exchange(*handle, Request(0x10), 33, a), 33);
  const Report r = Request(0x12);
  EXPECT_EQ(handle->Write(r.data(), 33), 65);     // reached the mouse ...
  EXPECT_EQ(handle->Read(a.data(), 33, 30), -1);  // ... which then vanished
  // Three hot-plug events, the same count an unplug gives in HidSemantics.
  EXPECT_EQ(events.size(), 3u);
  EXPECT_TRUE(emu.Backend().Enumerate().empty());
  emu.Plug(mouse, Link::kCable, true);
  // The old handle stays dead. Plugging back in keeps the same path, but it has to be opened
  // again.
  auto fresh = emu.Backend().Open(emu.Path(mouse, Link::kCable));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Exchange(*fresh, Request(0x10), 33, a), 33);
}

}  // namespace
