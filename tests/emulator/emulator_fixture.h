#pragma once
// Shared helpers of the emulator tests: requests built byte by byte, so that
// the tests check the emulator against the wire layout and not against its
// own code.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "emulator/emulator.h"

namespace rodent::emutest {

// A 65-byte request: report ID 0, command, sequence, byte 4, payload from
// byte 5, checksum at byte 32 (unless `checksum` is given).
inline std::array<uint8_t, 65> Request(uint8_t command, uint8_t sequence = 0, uint8_t byte4 = 0,
                                       std::initializer_list<uint8_t> payload = {},
                                       int checksum = -1) {
  std::array<uint8_t, 65> r{};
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

// Writes `length` bytes of the request and reads the answer (up to `length`
// bytes); returns the read count and leaves the answer in `answer`.
inline int Exchange(HidHandle& h, const std::array<uint8_t, 65>& request, size_t length,
                    std::array<uint8_t, 65>& answer, int timeout_ms = 30) {
  if (h.Write(request.data(), length) <= 0) return -1;
  answer.fill(0);
  return h.Read(answer.data(), length, timeout_ms);
}

}  // namespace rodent::emutest
