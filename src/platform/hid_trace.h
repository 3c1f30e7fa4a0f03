#pragma once
// A HidBackend decorator that prints every report written and read, in hex, to
// a stream (standard error by default), with failures and the opening of
// interfaces. Read time-outs are not printed (they are the normal case of a
// notification poll).
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hid_backend.h"

namespace rodent {

class TracingHidBackend final : public HidBackend {
 public:
  // `inner` must outlive this object and every handle it opens.
  explicit TracingHidBackend(HidBackend& inner, std::FILE* out = stderr);

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidHandle> Open(const std::string& path) override;

  // One trace line (serialised, so lines of two threads never mix).
  void Line(const std::string& text);

 private:
  HidBackend& inner_;
  std::FILE* out_;
  std::mutex mutex_;
};

// "00 10 00 ..." for `length` bytes.
std::string HexBytes(const uint8_t* data, size_t length);

// True when the environment asks for tracing (RODENT_TRACE set, not empty and not "0").
bool TraceRequestedByEnvironment();

}  // namespace rodent
