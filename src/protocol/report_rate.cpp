/*
 * Maps report-rate wire codes to Hz and to rate classes through the single table kRates, kept in
 * the DPI page's order. Each lookup scans that table linearly, and a class's rates are a leading
 * part of it.
 */
#include "protocol/report_rate.h"

namespace rodent {

namespace {
constexpr ReportRate kRates[] = {{0x08, 125}, {0x04, 250},  {0x02, 500},  {0x01, 1000},
                                 {0x10, 2000}, {0x20, 4000}, {0x40, 8000}};
}  // namespace

std::span<const ReportRate> AllReportRates() { return kRates; }

std::span<const ReportRate> RatesOfClass(int rate_class) {
  // Only class 7 gets all seven entries; every other class, 5 and 6 included, gets the first four.
  return rate_class == 7 ? std::span<const ReportRate>(kRates)
                         : std::span<const ReportRate>(kRates, 4);
}

int RateClassFromCode(int highest_code) {
  switch (highest_code) {
    case 0x10: return 5;
    case 0x20: return 6;
    case 0x40: return 7;
    default: return 4;
  }
}

int RateCodeFromHz(int hz) {
  for (const ReportRate& r : kRates) {
    if (r.hz == hz) return r.code;
  }
  // No entry uses 0 as a code or a rate, so 0 marks an unknown rate.
  return 0;
}

int HzFromRateCode(int code) {
  for (const ReportRate& r : kRates) {
    if (r.code == code) return r.hz;
  }
  return 0;
}

bool RateAllowed(int rate_class, int code) {
  for (const ReportRate& r : RatesOfClass(rate_class)) {
    if (r.code == code) return true;
  }
  return false;
}

}  // namespace rodent
