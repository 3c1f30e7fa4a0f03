#pragma once
// The read commands' answers as pure functions: answer bytes in, values out.
// The read sequence stores what these decode; tests check them with golden
// answers without a device. Offsets are those of the delivered answer: byte 1
// the status, values from byte 4.
#include <array>
#include <optional>
#include <string>

#include "protocol/command_report.h"

namespace rodent {

// 0x12: the report-rate code at byte 4.
int DecodeRate(const CommandReport& answer);

// 0x13: byte 4 low nibble = stage count, high nibble = active stage; each stage
// k occupies bytes 5+4k..8+4k (horizontal, vertical copy, little-endian); stage
// 0 is read from its vertical copy, the others from their horizontal one. A
// decoded DPI below 50 is left out (nullopt).
struct DpiStagesAnswer {
  int count = 0;
  int index = 0;
  std::array<std::optional<int>, 6> dpi{};
};
DpiStagesAnswer DecodeDpiStages(int sensor, const CommandReport& answer);

// 0x14: red, green, blue of stage k at 4+3k..6+3k, as Windows colour values.
std::array<int, 6> DecodeDpiColours(const CommandReport& answer);

// 0x15: the current mode at byte 4; byte 5 = brightness * 16 + speed.
struct LightingAnswer {
  int mode = 0;
  int brightness = 0;
  int speed = 0;
};
LightingAnswer DecodeLighting(const CommandReport& answer);

// 0x16: lift-off code at byte 4; byte 5 = 1: switch of bit value 8 on; byte 6 =
// 1: switch of bit value 4 on.
struct SensorAnswer {
  int liftoff = 0;
  int sensor_flag = 0;
};
SensorAnswer DecodeSensor(const CommandReport& answer);

// 0x17: sleep time, wake on move, lights off on move, button response at 4..7.
struct PowerAnswer {
  int sleep = 0;
  int wake = 0;
  int lights_off = 0;
  int response = 0;
};
PowerAnswer DecodePower(const CommandReport& answer);

// 0x20: bytes 4 and 5 formatted "%X%02X" (0x01 0x05 gives "105").
std::u16string DecodeFirmwareVersion(const CommandReport& answer);

}  // namespace rodent
