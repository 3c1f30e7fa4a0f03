// The sensor table: DPI decoding and encoding, the write clamp, the DPI page's
// typed values and slider positions, and the report-rate classes.
#include <gtest/gtest.h>

#include "protocol/report_rate.h"
#include "protocol/sensor_table.h"

namespace rodent {
namespace {

struct Case {
  int sensor;
  int in;
  int out;
};

TEST(SensorTableTest, DecodeDpi) {
  const Case cases[] = {
      {0x11, 199, 9950},  {0x11, 200, 10000}, {0x11, 220, 12000}, {0x11, 221, 13000},
      {0x11, 232, 24000}, {0x04, 39, 3900},   {0x04, 40, 4500},   {0x04, 47, 8000},
      {0x05, 128, 6400},  {0x05, 129, 6500},  {0x10, 48, 4800},   {0x12, 7, 700},
      {0x35, 160, 16000}, {0x19, 159, 15900}, {0x19, 160, 16000}, {0x19, 174, 30000},
      {0x25, 49, 4900},   {0x25, 50, 5000},   {0x25, 60, 10000},  {0x95, 31, 1600},
      {0x95, 519, 26000}, {0x77, 31, 1600},   {0x77, 0, 50},
      // Aligned with their encoding: a written value reads back unchanged.
      {0x26, 9, 1000},    {0x26, 51, 5500},   {0x96, 31, 1600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeDpi(c.sensor, c.in), c.out) << std::hex << c.sensor << std::dec << " " << c.in;
  }
}

TEST(SensorTableTest, EncodeDpi) {
  const Case cases[] = {
      {0x04, 4000, 40},   {0x04, 4500, 40},   {0x04, 8000, 47},   {0x04, 3900, 39},
      {0x05, 6400, 128},  {0x05, 6500, 129},  {0x11, 10000, 200}, {0x11, 9950, 199},
      {0x11, 12000, 220}, {0x11, 13000, 221}, {0x11, 24000, 232}, {0x19, 16000, 160},
      {0x19, 17000, 161}, {0x25, 5000, 50},   {0x25, 5500, 51},   {0x26, 1000, 9},
      {0x26, 5500, 51},   {0x95, 1600, 31},   {0x96, 32000, 639}, {0x77, 26000, 519},
      // Between 12000 and 13000 sensor 0x11 has no raw value; 12000 is sent,
      // not a value that reads back as thousands.
      {0x11, 12300, 220}, {0x11, 12999, 220},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDpi(c.sensor, c.in), c.out) << std::hex << c.sensor << std::dec << " " << c.in;
  }
}

TEST(SensorTableTest, WrittenValuesReadBackForEverySensor) {
  // Every DPI the page can produce (slider positions) survives a write and a
  // read, except the 0x04 step at 4000 that the mouse itself defines.
  for (int sensor : {0x05, 0x10, 0x11, 0x12, 0x19, 0x25, 0x26, 0x35, 0x95, 0x96, 0x77}) {
    const SensorInfo& s = SensorByCode(sensor);
    for (int pos = 1; pos <= s.slider_max; ++pos) {
      const int dpi = SliderPosToDpi(sensor, pos);
      if (dpi < s.step || dpi > s.max_dpi) continue;
      EXPECT_EQ(DecodeDpi(sensor, EncodeDpi(sensor, dpi)), dpi)
          << std::hex << sensor << std::dec << " dpi " << dpi;
    }
  }
}

TEST(SensorTableTest, RowsCarryTheSliderSetUp) {
  const SensorInfo& s11 = SensorByCode(0x11);
  EXPECT_EQ(s11.max_dpi, 24000);
  EXPECT_EQ(s11.step, 50);
  EXPECT_EQ(s11.slider_max, 232);
  EXPECT_EQ(s11.slider_min, 0);
  EXPECT_EQ(std::u16string(s11.max_text), u"24000");
  EXPECT_EQ(std::u16string(s11.step_text), u"50");
  const SensorInfo& s95 = SensorByCode(0x95);
  EXPECT_EQ(s95.step, 100);
  EXPECT_EQ(s95.slider_min, 2);
  EXPECT_EQ(s95.slider_max, 520);
  const SensorInfo& unknown = SensorByCode(0x42);
  EXPECT_EQ(unknown.max_dpi, 26000);
  EXPECT_EQ(unknown.step, 50);
  EXPECT_EQ(unknown.slider_max, 520);
  EXPECT_EQ(std::u16string(unknown.step_text), u"50");
}

TEST(SensorTableTest, WriteClampToStepAndMaximum) {
  const Case cases[] = {
      {0x11, 30, 50}, {0x11, 24001, 24000}, {0x11, 800, 800}, {0x95, 50, 100}, {0x95, 99999, 26000},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampDpiForWrite(c.sensor, c.in), c.out);
}

TEST(SensorTableTest, TypedValuesOfTheDpiPage) {
  const Case cases[] = {
      {0x11, 30000, 24000}, {0x04, 4321, 4000}, {0x04, 4600, 4500},
      {0x04, 9000, 8000},   {0x04, 50, 100},      {0x25, 60, 100},    {0x25, 5250, 5000},
      {0x25, 7600, 7500},   {0x25, 12000, 10000}, {0x26, 150, 200},   {0x77, 0, 50},
      {0x77, 30000, 26000}, {0x77, -5, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateTypedDpi(c.sensor, c.in), c.out) << std::hex << c.sensor << std::dec << " " << c.in;
  }
}

TEST(SensorTableTest, TypedValuesBecomeWhatTheMouseHolds) {
  // Where the mouse keeps coarser steps than typing allows, the typed value
  // goes down to the one a write and a read give back.
  const Case cases[] = {
      {0x11, 12345, 12000}, {0x11, 12999, 12000}, {0x11, 12000, 12000}, {0x11, 13000, 13000},
      {0x11, 13999, 13000}, {0x11, 10050, 10000}, {0x11, 10150, 10100}, {0x11, 9950, 9950},
      {0x19, 16100, 16000}, {0x19, 17999, 17000}, {0x05, 6450, 6400},   {0x05, 6550, 6500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateTypedDpi(c.sensor, c.in), c.out) << std::hex << c.sensor << std::dec << " " << c.in;
  }
  // Every typed result of every sensor is a value the mouse gives back, but
  // the 0x04 step at 4000, whose raw value the mouse reads as 4500.
  for (int sensor : {0x05, 0x10, 0x11, 0x12, 0x19, 0x25, 0x26, 0x35, 0x95, 0x96, 0x77}) {
    for (int typed = 0; typed <= 40000; typed += 50) {
      const int dpi = ValidateTypedDpi(sensor, typed);
      EXPECT_EQ(DecodeDpi(sensor, EncodeDpi(sensor, dpi)), dpi) << std::hex << sensor << std::dec << " " << typed;
    }
  }
}

TEST(SensorTableTest, SliderPositions) {
  const Case to_dpi[] = {
      {0x11, 200, 10000}, {0x11, 210, 11000}, {0x11, 221, 13000}, {0x11, 232, 24000},
      {0x95, 2, 100},     {0x95, 520, 26000}, {0x04, 47, 8000},   {0x19, 174, 30000},
  };
  for (const Case& c : to_dpi) EXPECT_EQ(SliderPosToDpi(c.sensor, c.in), c.out);
  // The slider of 0x95 maps both ways with 50 per position, so touching it
  // does not move the value.
  EXPECT_EQ(DpiToSliderPos(0x95, 1600), 32);
  EXPECT_EQ(SliderPosToDpi(0x95, 32), 1600);
  EXPECT_EQ(DpiToSliderPos(0x11, 12000), 220);
  EXPECT_EQ(DpiToSliderPos(0x11, 800), 16);
}

TEST(ReportRateTest, ClassesAndCodes) {
  EXPECT_EQ(RateClassFromCode(0x10), 5);
  EXPECT_EQ(RateClassFromCode(0x20), 6);
  EXPECT_EQ(RateClassFromCode(0x40), 7);
  EXPECT_EQ(RateClassFromCode(0x08), 4);
  EXPECT_EQ(RateClassFromCode(0x00), 4);
  EXPECT_EQ(RatesOfClass(7).size(), 7u);
  EXPECT_EQ(RatesOfClass(5).size(), 4u);
  EXPECT_EQ(RateCodeFromHz(1000), 0x01);
  EXPECT_EQ(RateCodeFromHz(125), 0x08);
  EXPECT_EQ(RateCodeFromHz(8000), 0x40);
  EXPECT_EQ(RateCodeFromHz(300), 0);
  EXPECT_EQ(HzFromRateCode(0x04), 250);
  EXPECT_TRUE(RateAllowed(7, 0x40));
  EXPECT_FALSE(RateAllowed(5, 0x40));
  EXPECT_TRUE(RateAllowed(4, 0x08));
}

}  // namespace
}  // namespace rodent
