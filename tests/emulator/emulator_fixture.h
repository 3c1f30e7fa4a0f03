#pragma once
// Shared helpers of the emulator tests: requests built byte by byte, so that
// the tests check the emulator against the wire layout and not against its
// own code.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "emulator/emulator.h"

namespace rodent::test {

using Report = std::array<uint8_t, 65>;

// A 65-byte request: report ID 0, command, sequence, byte 4, payload from
// byte 5, checksum at byte 32 (the sum of bytes 5..31 unless `checksum` is
// given).
inline Report Request(uint8_t command, uint8_t sequence = 0, uint8_t byte4 = 0,
                      std::initializer_list<uint8_t> payload = {}, int checksum = -1) {
  Report r{};
  r[1] = command;
  r[3] = sequence;
  r[4] = byte4;
  size_t k = 5;
  for (uint8_t b : payload) r[k++] = b;
  unsigned sum = 0;
  for (size_t i = 5; i <= 31; ++i) sum += r[i];
  r[32] = checksum >= 0 ? static_cast<uint8_t>(checksum) : static_cast<uint8_t>(sum);
  return r;
}

inline void SetChecksum(Report& r) {
  unsigned sum = 0;
  for (size_t i = 5; i <= 31; ++i) sum += r[i];
  r[32] = static_cast<uint8_t>(sum);
}

// Writes `length` bytes of the request and reads the answer (up to `length`
// bytes); returns the read count and leaves the answer in `answer`.
inline int Exchange(HidHandle& h, const Report& request, size_t length, Report& answer,
                    int timeout_ms = 30) {
  if (h.Write(request.data(), length) <= 0) return -1;
  answer.fill(0);
  return h.Read(answer.data(), length, timeout_ms);
}

// An emulator on a fake clock with one mouse and an open vendor handle.
class MouseFixture : public ::testing::Test {
 protected:
  void Attach(const MouseModel& model, const MouseAttachment& how = {}) {
    mouse = emu.AddModel(model, how);
    ASSERT_GE(mouse, 0);
    handle = emu.Backend().Open(emu.Path(mouse, how.cable ? Link::kCable : Link::kReceiver));
    ASSERT_NE(handle, nullptr);
  }
  // Sends a request and returns the answer; fails the test when none came.
  Report Send(const Report& request, size_t length = 33) {
    Report a{};
    EXPECT_GT(Exchange(*handle, request, length, a), 0) << "command " << int(request[1]);
    return a;
  }

  FakeClock clock;
  Emulator emu{clock};
  int mouse = -1;
  std::unique_ptr<HidHandle> handle;
};

}  // namespace rodent::test
