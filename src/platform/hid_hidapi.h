#pragma once
// The real HID back end: hidapi's hidraw implementation. This pair of files is
// the only place that includes hidapi.
//
// hidraw differs from what the protocol relies on in one point, which this back
// end makes good: it does not pad a short write. The output report length is
// taken from the interface's report descriptor (64 data bytes when it cannot be
// read) and shorter writes are padded with zeros. hidraw already queues input
// reports per open node (a report that arrives after a read timed out goes to
// the next read) and delivers reports of an interface without report IDs
// without the ID byte.
#include <memory>
#include <string>

#include "platform/hid_backend.h"

namespace rodent {

// The process's hidapi back end (hidapi is initialised once). Enumeration
// yields nothing when hidapi cannot be initialised.
std::unique_ptr<HidBackend> MakeHidapiBackend();

// True when the hidraw node exists but this user may not open it for reading
// and writing (the udev rule is missing).
bool HidNodeAccessDenied(const std::string& path);

// The output report length (data bytes) used to pad writes to `path`.
size_t OutputReportBytesOf(const std::string& path);
inline constexpr size_t kDefaultOutputReportBytes = 64;

}  // namespace rodent
