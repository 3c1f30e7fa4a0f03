#pragma once
// A HID back end for tests whose interfaces answer from a script and count
// every call, for the transport rules the emulator cannot show by itself (how
// many reads a command makes, reads that fail, interfaces that do not open).
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_backend.h"

namespace rodent::test {

struct ScriptedInterface {
  HidDeviceInfo info;
  bool open_fails = false;
  bool write_fails = false;
  bool vanished = false;  // every read and write fails with -1
  // Reports delivered one per read (data bytes, report ID already stripped).
  std::deque<std::vector<uint8_t>> answers;
  // Delivered by every read once `answers` is empty, when set.
  std::optional<std::vector<uint8_t>> forever;
  // After this many reads the interface vanishes (-1 = never).
  int vanish_after_reads = -1;
  // Reports already waiting before the next command (notices, answers to
  // another program's commands): read first, and the only ones a read that
  // does not wait (timeout 0) finds; `answers` come only to reads that wait,
  // as a mouse answers only once it is asked.
  std::deque<std::vector<uint8_t>> waiting;
  int writes = 0;
  int reads = 0;
  std::vector<std::vector<uint8_t>> written;
};

class ScriptedHandle final : public HidHandle {
 public:
  explicit ScriptedHandle(std::shared_ptr<ScriptedInterface> i) : i_(std::move(i)) {}
  int Write(const uint8_t* data, size_t length) override {
    ++i_->writes;
    if (i_->vanished || i_->write_fails) return -1;
    i_->written.emplace_back(data, data + length);
    return static_cast<int>(length);
  }
  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    if (timeout_ms == 0 && i_->waiting.empty() && !i_->vanished) return 0;
    ++i_->reads;
    if (i_->vanish_after_reads >= 0 && i_->reads > i_->vanish_after_reads) i_->vanished = true;
    if (i_->vanished) return -1;
    std::vector<uint8_t> report;
    if (!i_->waiting.empty()) {
      report = std::move(i_->waiting.front());
      i_->waiting.pop_front();
    } else if (!i_->answers.empty()) {
      report = std::move(i_->answers.front());
      i_->answers.pop_front();
    } else if (i_->forever) {
      report = *i_->forever;
    } else {
      return 0;
    }
    size_t n = std::min(length, report.size());
    if (n) std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
  }

 private:
  std::shared_ptr<ScriptedInterface> i_;
};

class ScriptedBackend final : public HidBackend {
 public:
  std::shared_ptr<ScriptedInterface> Add(uint16_t vid, uint16_t pid, uint16_t page, uint16_t usage,
                                         int interface_number = 2) {
    auto i = std::make_shared<ScriptedInterface>();
    i->info.path = "scripted:" + std::to_string(interfaces.size());
    i->info.vendor_id = vid;
    i->info.product_id = pid;
    i->info.usage_page = page;
    i->info.usage = usage;
    i->info.interface_number = interface_number;
    i->info.release = 0x0105;
    interfaces.push_back(i);
    return i;
  }
  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> out;
    for (auto& i : interfaces) out.push_back(i->info);
    return out;
  }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    ++opens;
    for (auto& i : interfaces) {
      if (i->info.path == path) {
        if (i->open_fails) return nullptr;
        return std::make_unique<ScriptedHandle>(i);
      }
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<ScriptedInterface>> interfaces;
  int opens = 0;
};

// An identity answer (33 bytes) with status 0 and the given device code.
inline std::vector<uint8_t> IdentityAnswer(const char* code, uint8_t sensor = 0x11,
                                           uint8_t link = 1) {
  std::vector<uint8_t> a(33, 0);
  a[0] = 0x10;
  for (int k = 0; k < 4 && code[k]; ++k) a[4 + k] = static_cast<uint8_t>(code[k]);
  a[10] = sensor;
  a[11] = 0x10;
  a[12] = 1;
  a[13] = 80;
  a[14] = link;
  return a;
}

}  // namespace rodent::test
