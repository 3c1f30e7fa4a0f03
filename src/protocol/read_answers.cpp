/*
 * Turns the answers of the read commands into plain values by reading fixed offsets through
 * ByteAt, with values starting at byte 4. The functions share no state and can be called in any
 * order. Only the DPI stages decoder needs the sensor code, which it hands to DecodeDpi so raw
 * values become DPI by that sensor's table row.
 */
#include "protocol/read_answers.h"

#include <cstdio>

#include "protocol/sensor_table.h"

namespace rodent {

namespace {
// Little-endian 16-bit value: the low byte is at `offset` and the high byte follows, so 0x40 0x1F
// gives 8000.
int U16At(const CommandReport& r, size_t offset) { return r.ByteAt(offset) | (r.ByteAt(offset + 1) << 8); }
constexpr size_t kValues = 4;  // first value byte of an answer
}  // namespace

int DecodeRate(const CommandReport& answer) { return answer.ByteAt(kValues); }

DpiStagesAnswer DecodeDpiStages(int sensor, const CommandReport& answer) {
  DpiStagesAnswer a;
  const int packed = answer.ByteAt(kValues);
  a.count = packed & 0x0F;
  a.index = packed >> 4;
  for (size_t k = 0; k < a.dpi.size(); ++k) {
    // Stage 0 comes from byte 7 (its vertical copy); stage k > 0 comes from 5+4k (its horizontal
    // copy), so stage 1 is at 9 and stage 5 at 25.
    const size_t at = k == 0 ? 7 : 5 + 4 * k;
    const int value = DecodeDpi(sensor, U16At(answer, at));
    // A stage whose value decodes below 50 stays nullopt.
    if (value >= 50) a.dpi[k] = value;
  }
  return a;
}

std::array<int, 6> DecodeDpiColours(const CommandReport& answer) {
  std::array<int, 6> rgb{};
  for (size_t k = 0; k < rgb.size(); ++k) {
    const size_t at = kValues + 3 * k;
    rgb[k] = answer.ByteAt(at) | (answer.ByteAt(at + 1) << 8) | (answer.ByteAt(at + 2) << 16);
  }
  return rgb;
}

LightingAnswer DecodeLighting(const CommandReport& answer) {
  return {answer.ByteAt(kValues), answer.ByteAt(kValues + 1) >> 4, answer.ByteAt(kValues + 1) & 0x0F};
}

SensorAnswer DecodeSensor(const CommandReport& answer) {
  // The flag adds 4 when byte 6 is 1 and 8 when byte 5 is 1, so both switches on give 12.
  return {answer.ByteAt(kValues), (answer.ByteAt(kValues + 2) == 1 ? 4 : 0) + (answer.ByteAt(kValues + 1) == 1 ? 8 : 0)};
}

PowerAnswer DecodePower(const CommandReport& answer) {
  return {answer.ByteAt(kValues), answer.ByteAt(kValues + 1), answer.ByteAt(kValues + 2), answer.ByteAt(kValues + 3)};
}

std::u16string DecodeFirmwareVersion(const CommandReport& answer) {
  char text[16];
  std::snprintf(text, sizeof text, "%X%02X", answer.ByteAt(kValues), answer.ByteAt(kValues + 1));
  std::u16string v;
  // The formatted text holds only hex digits, so widening each char to char16_t keeps it
  // unchanged.
  for (const char* c = text; *c; ++c) v.push_back(static_cast<char16_t>(*c));
  return v;
}

}  // namespace rodent
