// Emulated handles used from several threads with the system clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "emulator_fixture.h"

using namespace rodent;
using namespace rodent::test;

namespace {

TEST(HidThreads, ArrivingReportWakesABlockedRead) {
  Emulator emu;
  const int m = emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
  auto h = emu.Backend().Open(emu.Path(m, Link::kReceiver));
  ASSERT_NE(h, nullptr);
  Report a{};
  std::thread t([&] { emu.SetMouseOn(m, false); });
  const int n = h->Read(a.data(), 33, 10'000);  // returns long before the time-out
  t.join();
  ASSERT_EQ(n, 33);
  EXPECT_EQ(a[0], 0xC0);
  EXPECT_EQ(a[1], 0x00);
}

TEST(HidThreads, OnlyOneReadAtATimePerHandle) {
  Emulator emu;
  const int m = emu.AddModel(Swift8kModel());
  auto h = emu.Backend().Open(emu.Path(m, Link::kCable));
  std::atomic<bool> started{false};
  int first = 0;
  std::thread t([&] {
    Report a{};
    started = true;
    // Waits until the button report (retried while the other read holds the handle).
    while ((first = h->Read(a.data(), 65, -1)) == -1) {
    }
  });
  while (!started) std::this_thread::yield();
  // Once the first read waits, a second one on the same handle fails at once.
  // (Until the first read has begun, the second simply times out.)
  Report b{};
  int second = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (second != -1 && std::chrono::steady_clock::now() < give_up) second = h->Read(b.data(), 65, 1);
  EXPECT_EQ(second, -1);
  emu.PressDpiButton(m);
  t.join();
  EXPECT_EQ(first, 64);
}

TEST(HidThreads, UnplugEndsAWaitingRead) {
  Emulator emu;
  const int m = emu.AddModel(Swift8kModel());
  auto h = emu.Backend().Open(emu.Path(m, Link::kCable));
  int n = 0;
  std::thread t([&] {
    Report a{};
    n = h->Read(a.data(), 65, -1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  emu.Plug(m, Link::kCable, false);
  t.join();
  EXPECT_EQ(n, -1);
}

TEST(HidThreads, CommandsAndUserActionsRunConcurrently) {
  Emulator emu;
  const int m = emu.AddModel(ProWirelessModel(), {.cable = true, .receiver = true});
  auto h = emu.Backend().Open(emu.Path(m, Link::kCable));
  std::atomic<bool> stop{false};
  std::thread user([&] {
    for (int i = 0; !stop; ++i) {
      emu.SetBattery(m, static_cast<uint8_t>(i % 100), 0);
      emu.PressDpiButton(m);
      (void)emu.State(m);
      (void)emu.Backend().Enumerate();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int answered = 0;
  for (int i = 0; i < 200; ++i) {
    Report a{};
    if (h->Write(Request(0x13).data(), 33) <= 0) continue;
    for (int k = 0; k < 50; ++k) {
      if (h->Read(a.data(), 33, 30) > 0 && a[1] == 0 && a[0] == 0x13) {
        ++answered;
        break;
      }
    }
  }
  stop = true;
  user.join();
  EXPECT_EQ(answered, 200);
}

}  // namespace
