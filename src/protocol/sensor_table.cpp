#include "protocol/sensor_table.h"

#include <algorithm>

namespace rodent {

namespace {

// Piece helpers for the table below.
constexpr DpiPiece Mul(int upto, int sub, int mul, int add = 0) { return {upto, sub, mul, 1, add}; }
constexpr DpiPiece Div(int upto, int sub, int div, int add = 0) { return {upto, sub, 1, div, add}; }
constexpr DpiPiece Const(int upto, int value) { return {upto, 0, 0, 1, value}; }
constexpr int kAll = INT_MAX;

// Notes on a few rows:
//  - 0x11: raw 200..220 are 10000..12000 in steps of 100 and raw 221 is 13000,
//    so a value between 12000 and 13000 is sent as 220 (12000); a larger raw
//    value would be read back as thousands.
//  - 0x26 and 0x96: decoding is the inverse of encoding (as for 0x95), so a
//    value written and read back stays the same; 0x96 is bounded by 32000,
//    the range its slider offers.
//  - 0x95, 0x96 and unknown codes: slider positions are DPI / 50 both ways.
const SensorInfo kSensors[] = {
    {0x04, 8000, 100, 47, 0, u"8000", u"100",
     {Mul(39, 0, 100), Mul(kAll, 31, 500)},
     {Div(4000, 0, 100), Div(kAll, 4000, 500, 39)},
     {Mul(39, 0, 100), Mul(kAll, 31, 500)},
     {Div(4000, 0, 100), Div(kAll, 4000, 500, 39)},
     100, 4000, 500, 100, 8000},
    {0x05, 12000, 50, 183, 0, u"12000", u"50",
     {Mul(128, 0, 50), Mul(kAll, 64, 100)},
     {Div(6400, 0, 50), Div(kAll, 6400, 100, 128)},
     {Mul(128, 0, 50), Mul(kAll, 64, 100)},
     {Div(6400, 0, 50), Div(kAll, 6400, 100, 128)},
     50, 0, 0, 50, 12000},
    {0x10, 4800, 100, 48, 0, u"4800", u"100",
     {Mul(kAll, 0, 100)}, {Div(kAll, 0, 100)}, {Mul(kAll, 0, 100)}, {Div(kAll, 0, 100)},
     100, 0, 0, 100, 4800},
    {0x11, 24000, 50, 232, 0, u"24000", u"50",
     {Mul(199, 0, 50), Mul(220, 100, 100), Mul(kAll, 208, 1000)},
     {Div(10000, 0, 50), Div(12000, 10000, 100, 200), Const(12999, 220),
      Div(kAll, 13000, 1000, 221)},
     {Mul(200, 0, 50), Mul(220, 100, 100), Mul(kAll, 208, 1000)},
     {Div(10000, 0, 50), Div(12000, 10000, 100, 200), Div(kAll, 13000, 1000, 221)},
     50, 0, 0, 50, 24000},
    {0x12, 4800, 100, 48, 0, u"4800", u"100",
     {Mul(kAll, 0, 100)}, {Div(kAll, 0, 100)}, {Mul(kAll, 0, 100)}, {Div(kAll, 0, 100)},
     100, 0, 0, 100, 4800},
    {0x19, 30000, 100, 174, 0, u"30000", u"100",
     {Mul(159, 0, 100), Mul(kAll, 144, 1000)},
     {Div(16000, 0, 100), Div(kAll, 16000, 1000, 160)},
     {Mul(159, 0, 100), Mul(kAll, 144, 1000)},
     {Div(16000, 0, 100), Div(kAll, 16000, 1000, 160)},
     100, 0, 0, 100, 30000},
    {0x25, 10000, 100, 60, 0, u"10000", u"100",
     {Mul(49, 0, 100), Mul(kAll, 40, 500)},
     {Div(5000, 0, 100), Div(kAll, 5000, 500, 50)},
     {Mul(50, 0, 100), Mul(kAll, 40, 500)},
     {Div(5000, 0, 100), Div(kAll, 5000, 500, 50)},
     100, 5000, 500, 100, 10000},
    {0x26, 10000, 200, 59, 0, u"10000", u"200",
     {Mul(49, -1, 100), Mul(kAll, 40, 500)},
     {Div(5000, 0, 100, -1), Div(kAll, 5000, 500, 50)},
     {Mul(49, -1, 100), Mul(kAll, 40, 500)},
     {Div(5000, 0, 100, -1), Div(kAll, 5000, 500, 50)},
     100, 0, 0, 200, 10000},
    {0x35, 16000, 100, 160, 0, u"16000", u"100",
     {Mul(kAll, 0, 100)}, {Div(kAll, 0, 100)}, {Mul(kAll, 0, 100)}, {Div(kAll, 0, 100)},
     100, 0, 0, 100, 16000},
    {0x95, 26000, 100, 520, 2, u"26000", u"100",
     {Mul(kAll, 0, 50, 50)}, {Div(kAll, 0, 50, -1)}, {Mul(kAll, 0, 50)}, {Div(kAll, 0, 50)},
     50, 0, 0, 100, 26000},
    {0x96, 32000, 100, 640, 2, u"32000", u"100",
     {Mul(kAll, 0, 50, 50)}, {Div(kAll, 0, 50, -1)}, {Mul(kAll, 0, 50)}, {Div(kAll, 0, 50)},
     50, 0, 0, 100, 32000},
};

const SensorInfo kUnknownSensor = {
    -1, 26000, 50, 520, 0, u"26000", u"50",
    {Mul(kAll, 0, 50, 50)}, {Div(kAll, 0, 50, -1)}, {Mul(kAll, 0, 50)}, {Div(kAll, 0, 50)},
    50, 0, 0, 50, 26000};

int Apply(const DpiPiece (&pieces)[4], int x) {
  for (const DpiPiece& p : pieces) {
    if (x <= p.upto) {
      const long long v = static_cast<long long>(x - p.sub) * p.mul / p.div + p.add;
      return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    }
  }
  return 0;  // not reached: the last piece of every list covers everything
}

}  // namespace

const SensorInfo& SensorByCode(int code) {
  for (const SensorInfo& s : kSensors) {
    if (s.code == code) return s;
  }
  return kUnknownSensor;
}

int DecodeDpi(int sensor, int raw) { return Apply(SensorByCode(sensor).decode, raw); }

int EncodeDpi(int sensor, int dpi) { return Apply(SensorByCode(sensor).encode, dpi); }

int ClampDpiForWrite(int sensor, int dpi) {
  const SensorInfo& s = SensorByCode(sensor);
  if (dpi < s.step) return s.step;
  if (dpi > s.max_dpi) return s.max_dpi;
  return dpi;
}

int ValidateTypedDpi(int sensor, long long typed) {
  const SensorInfo& s = SensorByCode(sensor);
  long long v = std::clamp<long long>(typed, -1000000, 1000000);
  v = v / s.round * s.round;
  if (s.coarse_from > 0 && v > s.coarse_from) {
    v = s.coarse_from + (v - s.coarse_from) / s.coarse_step * s.coarse_step;
  }
  v = std::clamp<long long>(v, s.typed_lower, s.typed_upper);
  // Where the mouse keeps coarser steps than the typing rules (0x11 holds
  // 100-steps from 10000 and nothing between 12000 and 13000, 0x19 thousands
  // from 16000, 0x05 100-steps from 6400) the value goes down to the one the
  // mouse will hold, so the page never shows a number the mouse does not have.
  const int held = Apply(s.decode, Apply(s.encode, static_cast<int>(v)));
  if (held < v && held >= s.typed_lower) v = held;
  return static_cast<int>(v);
}

int SliderPosToDpi(int sensor, int pos) {
  const SensorInfo& s = SensorByCode(sensor);
  return std::min(Apply(s.pos_to_dpi, pos), s.typed_upper);
}

int DpiToSliderPos(int sensor, int dpi) { return Apply(SensorByCode(sensor).dpi_to_pos, dpi); }

}  // namespace rodent
