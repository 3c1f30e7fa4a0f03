#include "platform/hid_hidapi.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/hid_descriptor.h"

namespace rodent {
namespace {

std::string Narrow(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    wchar_t c = *text;
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return out;
}

class HidapiHandle final : public HidHandle {
 public:
  HidapiHandle(hid_device* device, size_t output_bytes)
      : device_(device), output_bytes_(output_bytes) {}
  ~HidapiHandle() override { hid_close(device_); }

  int Write(const uint8_t* data, size_t length) override {
    if (!data || length == 0) return -1;
    // Byte 0 is the report ID; the report's data follows it.
    size_t total = std::max(length, output_bytes_ + 1);
    buffer_.assign(total, 0);
    std::memcpy(buffer_.data(), data, length);
    int written = hid_write(device_, buffer_.data(), buffer_.size());
    if (written < 0) last_error_ = Narrow(hid_error(device_));
    return written;
  }

  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    if (!data || length == 0) return -1;
    int got = hid_read_timeout(device_, data, length, timeout_ms);
    if (got < 0) last_error_ = Narrow(hid_error(device_));
    return got;
  }

  std::string LastError() const override { return last_error_; }

 private:
  hid_device* device_;
  size_t output_bytes_;
  std::vector<uint8_t> buffer_;
  std::string last_error_;
};

// hidapi keeps global state: one lock for enumerating and opening, and
// hid_init / hid_exit counted over every back end of the process.
std::mutex& HidapiMutex() {
  static std::mutex mutex;
  return mutex;
}
int hidapi_users = 0;

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() {
    std::lock_guard lock(HidapiMutex());
    ok_ = hidapi_users > 0 || hid_init() == 0;
    if (ok_) ++hidapi_users;
  }
  ~HidapiBackend() override {
    std::lock_guard lock(HidapiMutex());
    if (ok_ && --hidapi_users == 0) hid_exit();
  }

  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> out;
    if (!ok_) return out;
    std::lock_guard lock(HidapiMutex());
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next) {
      HidDeviceInfo info;
      info.path = d->path ? d->path : "";
      info.vendor_id = d->vendor_id;
      info.product_id = d->product_id;
      info.release = d->release_number;
      info.usage_page = d->usage_page;
      info.usage = d->usage;
      info.interface_number = d->interface_number;
      out.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return out;
  }

  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    if (!ok_) return nullptr;
    hid_device* device;
    {
      std::lock_guard lock(HidapiMutex());
      device = hid_open_path(path.c_str());
    }
    if (!device) return nullptr;
    return std::make_unique<HidapiHandle>(device, OutputReportBytesOf(path));
  }

 private:
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

size_t OutputReportBytesOf(const std::string& path) {
  std::vector<uint8_t> descriptor;
  if (!ReadHidrawReportDescriptor(path, descriptor)) return kDefaultOutputReportBytes;
  ReportDescriptorInfo info = ParseReportDescriptor(descriptor.data(), descriptor.size());
  return info.max_output_bytes > 0 ? info.max_output_bytes : kDefaultOutputReportBytes;
}

bool HidNodeAccessDenied(const std::string& path) {
  if (access(path.c_str(), R_OK | W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM;
}

}  // namespace rodent
