#pragma once
// The sensor table: one row per sensor code (identity byte 10), shared by the
// DPI codec of the read and write commands, the DPI slider set-up after a read,
// and the DPI page (typed values, slider positions).
//
// Every mapping is a short list of linear pieces y = (x - sub) * mul / div + add,
// the first piece whose `upto` is at least x applies; divisions truncate toward
// zero.
#include <climits>
#include <cstdint>

namespace rodent {

struct DpiPiece {
  int upto = INT_MAX;  // the piece applies to x <= upto
  int sub = 0;
  int mul = 1;
  int div = 1;
  int add = 0;
};

struct SensorInfo {
  int code = -1;       // -1 for the row of unknown codes
  int max_dpi = 0;     // largest DPI a stage may have (write clamp, page bound)
  int step = 0;        // DPI step, which is also the smallest DPI
  // DPI slider set-up: positions and the two label texts.
  int slider_max = 0;
  int slider_min = 0;  // 0: leave the minimum the slider has
  const char16_t* max_text = u"";
  const char16_t* step_text = u"";
  DpiPiece decode[4];      // raw value from the mouse -> DPI
  DpiPiece encode[4];      // DPI -> raw value sent to the mouse
  DpiPiece pos_to_dpi[4];  // slider position -> DPI
  DpiPiece dpi_to_pos[4];  // DPI -> slider position
  // A typed stage value: rounded down to a multiple of `round`; above
  // `coarse_from` (when not 0) to coarse_from + a multiple of `coarse_step`;
  // then limited to [typed_lower, typed_upper]; then down to the value the
  // mouse holds for it (what a write and a read give back).
  int round = 50;
  int coarse_from = 0;
  int coarse_step = 0;
  int typed_lower = 0;
  int typed_upper = 0;
};

// The row of a sensor code (the row of unknown codes when none matches).
const SensorInfo& SensorByCode(int code);

int DecodeDpi(int sensor, int raw);
int EncodeDpi(int sensor, int dpi);
// A stage value as the DPI write sends it: below the step -> the step, above
// the maximum -> the maximum.
int ClampDpiForWrite(int sensor, int dpi);

// DPI page helpers.
int ValidateTypedDpi(int sensor, long long typed);
int SliderPosToDpi(int sensor, int pos);
int DpiToSliderPos(int sensor, int dpi);

}  // namespace rodent
