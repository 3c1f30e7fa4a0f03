/*
 * Wraps every handle the inner back end opens in a TracingHandle, which forwards each call and
 * prints one line through TracingHidBackend::Line for each open, close, write and read that
 * returned data or failed. Enumeration passes through untouched. Handles hold a reference to the
 * back end, so it must outlive them.
 */
#include "platform/hid_trace.h"

#include <cstdlib>

namespace rodent {
namespace {

class TracingHandle final : public HidHandle {
 public:
  TracingHandle(TracingHidBackend& trace, std::unique_ptr<HidHandle> inner, std::string path)
      : trace_(trace), inner_(std::move(inner)), path_(std::move(path)) {}
  ~TracingHandle() override { trace_.Line("hid close " + path_); }

  int Write(const uint8_t* data, size_t length) override {
    int r = inner_->Write(data, length);
    // Only a positive return counts as success; 0 is traced as a failure together with the bytes
    // that were tried.
    if (r > 0) {
      trace_.Line("hid write " + path_ + " [" + std::to_string(length) + "]: " + HexBytes(data, length));
    } else {
      trace_.Line("hid write " + path_ + " [" + std::to_string(length) + "] failed: " +
                  inner_->LastError() + " (" + HexBytes(data, length) + ")");
    }
    return r;
  }

  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    int r = inner_->Read(data, length, timeout_ms);
    if (r > 0) {
      // The traced length is clamped to the buffer in case the inner read reports more than fits.
      size_t n = static_cast<size_t>(r) < length ? static_cast<size_t>(r) : length;
      trace_.Line("hid read  " + path_ + " [" + std::to_string(n) + "]: " + HexBytes(data, n));
    } else if (r < 0) {
      trace_.Line("hid read  " + path_ + " failed: " + inner_->LastError());
    }
    return r;
  }

  std::string LastError() const override { return inner_->LastError(); }
  bool SetInputListener(std::function<void()> listener) override {
    return inner_->SetInputListener(std::move(listener));
  }

 private:
  TracingHidBackend& trace_;
  std::unique_ptr<HidHandle> inner_;
  std::string path_;
};

}  // namespace

std::string HexBytes(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    if (i) out.push_back(' ');
    // High nibble, then low, in lower case: {0x1F, 0x00} gives "1f 00".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}

bool TraceRequestedByEnvironment() {
  const char* v = std::getenv("RODENT_TRACE");
  // Unset, empty and exactly "0" mean off, so "00" or "false" turn tracing on.
  return v && *v && std::string(v) != "0";
}

TracingHidBackend::TracingHidBackend(HidBackend& inner, std::FILE* out) : inner_(inner), out_(out) {}

void TracingHidBackend::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "%s\n", text.c_str());
  // Flushed after each line so the trace shows at once, even when the process ends abruptly.
  std::fflush(out_);
}

std::vector<HidDeviceInfo> TracingHidBackend::Enumerate() { return inner_.Enumerate(); }

std::unique_ptr<HidHandle> TracingHidBackend::Open(const std::string& path) {
  auto handle = inner_.Open(path);
  if (!handle) {
    Line("hid open " + path + " failed");
    return nullptr;
  }
  Line("hid open " + path);
  return std::make_unique<TracingHandle>(*this, std::move(handle), path);
}

}  // namespace rodent
