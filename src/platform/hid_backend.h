#pragma once
// Access to HID interfaces. Two implementations: hidapi's hidraw back end
// (hid_hidapi.cpp, the only file that includes hidapi) and the emulator.
//
// The behaviour the mouse protocol relies on, which every implementation keeps:
//  - Write: buffer byte 0 is the report ID (always 0 here). A buffer shorter
//    than the interface's output report length is padded with zero bytes up to
//    that length. Returns the number of bytes written (> 0) or -1.
//  - Read: at most one outstanding read per handle. Returns the number of bytes
//    delivered, 0 when the wait ran out, -1 on error. A report that arrives
//    after a read timed out is delivered to the next Read. Report ID 0 is
//    stripped: byte 0 of the delivered data is the first data byte.
//  - SetInputListener: a back end that can tell when input arrives calls the
//    listener once for every input report it receives (from any thread, with
//    no lock of the caller held), so that a reader can sleep until then instead
//    of polling. The report may become readable a moment after the call (the
//    device's latency): a Read with a short time-out then waits for it.
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rodent {

struct HidDeviceInfo {
  std::string path;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t release = 0;  // release number (bcdDevice)
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  int interface_number = -1;
};

class HidHandle {
 public:
  virtual ~HidHandle() = default;  // closes the handle
  virtual int Write(const uint8_t* data, size_t length) = 0;
  virtual int Read(uint8_t* data, size_t length, int timeout_ms) = 0;
  // The last failure's text, for tracing only.
  virtual std::string LastError() const { return {}; }
  // Calls `listener` for every input report from now on (null stops it).
  // False when this back end cannot tell: the caller then has to poll.
  virtual bool SetInputListener(std::function<void()> /*listener*/) { return false; }
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Every HID interface of the machine (hid_enumerate(0, 0)).
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // Opens a path for reading and writing; null on failure.
  virtual std::unique_ptr<HidHandle> Open(const std::string& path) = 0;
};

}  // namespace rodent
