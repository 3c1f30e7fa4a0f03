#pragma once
// Command reports as the mouse gets them, built byte by byte so that tests
// compare against the wire layout and not against the program's encoders.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rodent::test {

// The checksum byte of a report: the sum of bytes 5..31.
inline int WireChecksum(const std::vector<uint8_t>& r) {
  int sum = 0;
  for (size_t i = 5; i < 32 && i < r.size(); ++i) sum += r[i];
  return sum & 0xFF;
}

// The first 33 bytes of a command report: report id 0, command, sequence 0,
// packet count 1, length byte, payload from byte 5, checksum at byte 32.
inline std::vector<uint8_t> WireReport(uint8_t command, uint8_t length, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r(33, 0);
  r[1] = command;
  r[3] = 0x01;
  r[4] = length;
  for (size_t i = 0; i < payload.size() && 5 + i < 32; ++i) r[5 + i] = payload[i];
  r[32] = static_cast<uint8_t>(WireChecksum(r));
  return r;
}

}  // namespace rodent::test
