// The read commands' answers decoded from golden bytes, without a device.
#include <gtest/gtest.h>

#include <initializer_list>

#include "protocol/read_answers.h"

namespace rodent {
namespace {

// An answer of command `code`: status 0 at byte 1, `values` from byte 4.
CommandReport Answer(uint8_t code, std::initializer_list<uint8_t> values) {
  CommandReport r = CommandReport::ForRead(code);
  size_t at = 4;
  for (uint8_t v : values) r.bytes()[at++] = v;
  return r;
}

TEST(ReadAnswersTest, RateLightingSensorPowerAndVersion) {
  EXPECT_EQ(DecodeRate(Answer(0x12, {0x40})), 0x40);

  const LightingAnswer light = DecodeLighting(Answer(0x15, {0x03, 0x5A}));
  EXPECT_EQ(light.mode, 3);
  EXPECT_EQ(light.brightness, 5);
  EXPECT_EQ(light.speed, 0x0A);

  struct SensorCase {
    uint8_t b5, b6;
    int flag;
  };
  for (const SensorCase c : {SensorCase{0, 0, 0}, SensorCase{1, 0, 8}, SensorCase{0, 1, 4}, SensorCase{1, 1, 12},
                             SensorCase{2, 2, 0}}) {
    const SensorAnswer a = DecodeSensor(Answer(0x16, {2, c.b5, c.b6}));
    EXPECT_EQ(a.liftoff, 2);
    EXPECT_EQ(a.sensor_flag, c.flag) << int(c.b5) << " " << int(c.b6);
  }

  const PowerAnswer power = DecodePower(Answer(0x17, {36, 1, 0, 8}));
  EXPECT_EQ(power.sleep, 36);
  EXPECT_EQ(power.wake, 1);
  EXPECT_EQ(power.lights_off, 0);
  EXPECT_EQ(power.response, 8);

  EXPECT_EQ(DecodeFirmwareVersion(Answer(0x20, {0x01, 0x05})), u"105");
  EXPECT_EQ(DecodeFirmwareVersion(Answer(0x20, {0x12, 0x34})), u"1234");
}

TEST(ReadAnswersTest, DpiStages) {
  // 0x23: three stages, stage 2 active. Sensor 0x11: stage 0 from its vertical
  // copy (bytes 7..8), the others from their horizontal one.
  const CommandReport answer = Answer(0x13, {0x23,
                                             0xAA, 0x00, 199, 0,   // stage 0: horizontal ignored, vertical 199
                                             200, 0, 0, 0,         // stage 1: 200
                                             220, 0, 0, 0,         // stage 2: 220
                                             221, 0, 0, 0,         // stage 3: 221
                                             0, 0, 0, 0,           // stage 4: 0 -> below 50, left out
                                             0x2C, 0x01, 0, 0});   // stage 5: 300 (little-endian)
  const DpiStagesAnswer a = DecodeDpiStages(0x11, answer);
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.index, 2);
  EXPECT_EQ(a.dpi[0], 9950);
  EXPECT_EQ(a.dpi[1], 10000);
  EXPECT_EQ(a.dpi[2], 12000);
  EXPECT_EQ(a.dpi[3], 13000);
  EXPECT_FALSE(a.dpi[4].has_value());
  EXPECT_EQ(a.dpi[5], (300 - 208) * 1000);
}

TEST(ReadAnswersTest, DpiColours) {
  const std::array<int, 6> rgb =
      DecodeDpiColours(Answer(0x14, {0xFF, 0x00, 0x00, 0x00, 0x80, 0x01, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(rgb[0], 0x0000FF);
  EXPECT_EQ(rgb[1], 0x018000);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(rgb[3], 0x030201);
  EXPECT_EQ(rgb[5], 0xFFFFFF);
}

}  // namespace
}  // namespace rodent
