#pragma once
// What the program needs to know from a HID report descriptor: the usage page
// and usage of each top-level collection (to recognise the vendor interface of a
// mouse, its receiver and its boot loader) and the length of the output reports
// (the hidraw driver does not pad short writes, so the back end pads them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rodent {

struct ReportDescriptorInfo {
  // (usage page, usage) of every top-level collection, in descriptor order.
  std::vector<std::pair<uint16_t, uint16_t>> top_level_usages;
  // Longest output report in data bytes (report ID byte not counted); 0 when the
  // descriptor declares no output report.
  size_t max_output_bytes = 0;
  // True when the descriptor uses report IDs.
  bool numbered_reports = false;
};

// Parses a report descriptor. Malformed input (truncated items, collections
// that never end) gives what could be read before the fault; never reads out of
// bounds.
ReportDescriptorInfo ParseReportDescriptor(const uint8_t* data, size_t size);

// The raw report descriptor of a hidraw node ("/dev/hidrawN") from sysfs; false
// when it cannot be read.
bool ReadHidrawReportDescriptor(const std::string& devnode, std::vector<uint8_t>& out);
// The same for a hidraw device's sysfs folder ("/sys/.../hidraw/hidrawN").
bool ReadSysfsReportDescriptor(const std::string& syspath, std::vector<uint8_t>& out);

}  // namespace rodent
