#include "platform/hid_hidapi.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/hid_descriptor.h"
#include "platform/hid_reader.h"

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
  HidapiHandle(hid_device* device, size_t output_bytes, std::string path)
      : device_(device), output_bytes_(output_bytes), path_(std::move(path)) {}
  ~HidapiHandle() override {
    reader_.reset();  // the reader thread ends before its descriptors go
    if (read_fd_ >= 0) close(read_fd_);
    if (stop_fd_ >= 0) close(stop_fd_);
    hid_close(device_);
  }

  int Write(const uint8_t* data, size_t length) override {
    if (!data || length == 0) return -1;
    // Byte 0 is the report ID; the report's data follows it.
    size_t total = std::max(length, output_bytes_ + 1);
    buffer_.assign(total, 0);
    std::memcpy(buffer_.data(), data, length);
    int written = hid_write(device_, buffer_.data(), buffer_.size());
    if (written < 0) {
      std::lock_guard lock(error_mutex_);
      last_error_ = Narrow(hid_error(device_));
    }
    return written;
  }

  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    if (!data || length == 0) return -1;
    if (reader_) return reader_->Read(data, length, timeout_ms);
    return ReadDevice(data, length, timeout_ms);
  }

  std::string LastError() const override {
    std::lock_guard lock(error_mutex_);
    return last_error_;
  }

  // A reader thread takes over the reads. It reads from a descriptor of its
  // own on the same hidraw node (the kernel gives every open descriptor each
  // input report), so it never shares hidapi's device state with the writes
  // of the worker, and it sleeps in poll() until a report comes or the handle
  // closes. The reader stays until the handle closes. Must not be called while
  // a Read is waiting.
  bool SetInputListener(std::function<void()> listener) override {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
    if (reader_) return true;
    read_fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (read_fd_ < 0 || stop_fd_ < 0) {
      if (read_fd_ >= 0) close(read_fd_);
      if (stop_fd_ >= 0) close(stop_fd_);
      read_fd_ = stop_fd_ = -1;
      return false;  // the caller polls instead
    }
    reader_ = std::make_unique<BackgroundHidReader>(
        [this](uint8_t* data, size_t length, int timeout_ms) { return ReadOwnDescriptor(data, length, timeout_ms); },
        [this] {
          std::lock_guard inner(listener_mutex_);
          if (listener_) listener_();
        },
        -1, [this] {
          const uint64_t one = 1;
          (void)!write(stop_fd_, &one, sizeof one);
        });
    return true;
  }

 private:
  int ReadDevice(uint8_t* data, size_t length, int timeout_ms) {
    int got = hid_read_timeout(device_, data, length, timeout_ms);
    if (got < 0) {
      std::lock_guard lock(error_mutex_);
      last_error_ = Narrow(hid_error(device_));
    }
    return got;
  }

  // The reader thread's read: a report, 0 when woken to stop, -1 when the
  // node went away.
  int ReadOwnDescriptor(uint8_t* data, size_t length, int timeout_ms) {
    pollfd fds[2] = {{read_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout_ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0 || (fds[1].revents & POLLIN)) return 0;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    const ssize_t got = read(read_fd_, data, length);
    if (got < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return static_cast<int>(got);
  }

  hid_device* device_;
  size_t output_bytes_;
  std::string path_;
  int read_fd_ = -1;
  int stop_fd_ = -1;
  std::vector<uint8_t> buffer_;
  mutable std::mutex error_mutex_;
  std::string last_error_;
  std::mutex listener_mutex_;
  std::function<void()> listener_;
  std::unique_ptr<BackgroundHidReader> reader_;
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
    return std::make_unique<HidapiHandle>(device, OutputReportBytesOf(path), path);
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
