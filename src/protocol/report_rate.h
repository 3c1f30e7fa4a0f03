#pragma once
// Report rates: the codes used on the wire (commands 0x02 and 0x12) and stored
// in `report_rate`, and the rate class taken from identity byte 11.
#include <span>

namespace rodent {

struct ReportRate {
  int code;  // wire and stored code
  int hz;
};

// In the order of the DPI page's list: 125, 250, 500, 1000, 2000, 4000, 8000 Hz.
std::span<const ReportRate> AllReportRates();
// The rates a device of rate class `rate_class` offers: all seven for class 7,
// 125..1000 Hz otherwise.
std::span<const ReportRate> RatesOfClass(int rate_class);

// Identity byte 11 (highest rate code) -> rate class: 0x10 -> 5, 0x20 -> 6,
// 0x40 -> 7, anything else -> 4.
int RateClassFromCode(int highest_code);

// 0 when `hz` is not a rate of the list.
int RateCodeFromHz(int hz);
// 0 when `code` is not a known code.
int HzFromRateCode(int code);
// Whether a device of this class accepts this code.
bool RateAllowed(int rate_class, int code);

}  // namespace rodent
