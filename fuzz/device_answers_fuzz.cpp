// libFuzzer target for the device worker's handling of what a mouse or its
// receiver sends: a HID back end whose reads return bytes taken from the
// input drives the start-up scan and read sequence, a few notification passes
// and write tasks of the worker, with no worker thread and a fake clock (a
// read that times out moves the clock on; nothing really waits).
//
// Input layout: byte 0 picks the devices present (bit 0 the receiver, bit 1
// the cable mouse) and whether their interfaces tell of input. Then every
// Write takes one byte (0xFF: the write fails) and every Read takes a control
// byte and what it asks for:
//   c % 8 == 0      the wait runs out (0)
//   c % 8 == 1      an error (-1)
//   c % 8 == 2      raw: a length byte, then that many bytes as they come
//   c % 8 == 3      a notification: 0xC0 or 0xC2 (bit 3), then 8 bytes
//   otherwise       an answer shaped like one: the last command echoed,
//                   status 0 (bit 7 clear) or the next byte, a length byte
//                   and that many value bytes
// When the input runs out every read times out and every write succeeds.
// After the run the settings database (held in memory, made afresh for every
// input) must pass its integrity check.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/text.h"
#include "common/texts.h"
#include "device/device_events.h"
#include "device/device_manager.h"
#include "device/device_worker.h"
#include "emulator/fake_clock.h"
#include "platform/app_settings.h"
#include "platform/hid_backend.h"
#include "fresh_db.h"
#include "store/settings_db.h"

namespace {

using namespace rodent;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  size_t Take(uint8_t* out, size_t n) {
    const size_t k = std::min(n, size_ - std::min(pos_, size_));
    if (k) std::memcpy(out, data_ + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class FuzzHandle final : public HidHandle {
 public:
  FuzzHandle(Input& input, FakeClock& clock, bool tells, std::function<void()> wake)
      : input_(input), clock_(clock), tells_(tells), wake_(std::move(wake)) {}
  int Write(const uint8_t* data, size_t length) override {
    if (data == nullptr || length == 0) return -1;
    if (!input_.Empty() && input_.Byte() == 0xFF) return -1;
    last_command_ = length > 1 ? data[1] : 0;
    return static_cast<int>(length);
  }
  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    // The notification poll guards against back ends whose time-outs take no
    // real time by waiting for a task for the rest of its slice; waking the
    // queue ends that wait, so that no input costs real time.
    if (wake_) wake_();
    if (input_.Empty()) return TimedOut(timeout_ms);
    const uint8_t c = input_.Byte();
    std::vector<uint8_t> report;
    switch (c % 8) {
      case 0: return TimedOut(timeout_ms);
      case 1: clock_.Advance(1); return -1;
      case 2: {
        report.resize(input_.Byte() % 70);
        report.resize(input_.Take(report.data(), report.size()));
        break;
      }
      case 3: {
        report.assign(9, 0);
        report[0] = (c & 0x08) ? 0xC2 : 0xC0;
        input_.Take(report.data() + 1, 8);
        break;
      }
      default: {
        report.assign(64, 0);
        report[0] = last_command_;
        report[1] = (c & 0x80) ? input_.Byte() : 0;
        const size_t n = std::min<size_t>(input_.Byte() % 61, 60);
        input_.Take(report.data() + 4, n);
        break;
      }
    }
    clock_.Advance(1);
    const size_t n = std::min(length, report.size());
    if (n) std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
  }
  bool SetInputListener(std::function<void()> listener) override {
    if (!tells_) return false;
    listener_ = std::move(listener);
    return true;
  }

 private:
  int TimedOut(int timeout_ms) {
    clock_.Advance(timeout_ms > 0 ? timeout_ms : 1);
    return 0;
  }
  Input& input_;
  FakeClock& clock_;
  bool tells_;
  std::function<void()> wake_;
  uint8_t last_command_ = 0;
  std::function<void()> listener_;
};

// The receiver (0x5A02) and the cable mouse (0x5A03) of the shipped models,
// each with its mouse, consumer and vendor interfaces.
class FuzzBackend final : public HidBackend {
 public:
  FuzzBackend(Input& input, FakeClock& clock, uint8_t devices) : input_(input), clock_(clock), devices_(devices) {}
  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> list;
    auto add = [&](const char* prefix, uint16_t pid, uint16_t vendor_page, uint16_t vendor_usage) {
      list.push_back({std::string(prefix) + "0", 0x1209, pid, 0x0105, 0x0001, 0x0002, 0});
      list.push_back({std::string(prefix) + "1", 0x1209, pid, 0x0105, 0x000C, 0x0001, 1});
      list.push_back({std::string(prefix) + "2", 0x1209, pid, 0x0105, vendor_page, vendor_usage, 2});
    };
    if (devices_ & 1) add("fuzz:1:", 0x5A02, 0x0001, 0x0000);
    if (devices_ & 2) add("fuzz:2:", 0x5A03, 0xFF01, 0x0010);
    return list;
  }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    if (path.rfind("fuzz:", 0) != 0) return nullptr;
    return std::make_unique<FuzzHandle>(input_, clock_, (devices_ & 4) != 0, [this] {
      if (wake) wake();
    });
  }
  std::function<void()> wake;

 private:
  Input& input_;
  FakeClock& clock_;
  uint8_t devices_;
};

struct Catalog final : ModelCatalog {
  ModelLoad Load(int, SettingsDb&) override {
    ModelLoad load;
    load.description.has_lighting = true;
    load.database.ok = true;
    return load;
  }
  void ApplyDefaults(int, SettingsDb&, int, bool) override {}
};

struct Texts final : TextSource {
  std::u16string Text(int id) override { return u"#" + ToU16(id); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Texts texts;
  static SettingsDb db;
  if (size == 0) return 0;
  SetTextSource(&texts);
  SetLogSink([](LogLevel, const std::string&) {});  // every failed answer is logged otherwise
  static int macro_id = 0;
  fuzz::FreshDatabase(db, [](SettingsDb& fresh) {
    macro_id = fresh.CreateMacro(u"m");
    std::vector<MacroEvent> events;
    for (int i = 0; i < 6; ++i) {
      MacroEvent e;
      e.macro_id = macro_id;
      e.type = i % 2 ? 3 : 2;
      e.record_index = i;
      e.value = 4 + i / 2;
      e.delay_time = 10 * i;
      events.push_back(e);
    }
    fresh.InsertMacroEvents(events);
  });
  const int profile = 1;  // the first default profile, active

  Input input(data + 1, size - 1);
  FakeClock clock;
  FuzzBackend backend(input, clock, data[0]);
  MemorySettings settings;
  NoDeviceEvents events_sink;
  Catalog catalog;
  {
    DeviceManager devices(backend, clock, settings);
    DeviceWorker worker(devices, db, catalog, events_sink, clock);
    backend.wake = [&worker] { worker.tasks().Wake(); };
    auto notification = [&] {
      worker.tasks().Wake();
      worker.HandleNotification();
    };
    worker.SetSupportRows({{0x1209, 0x5A01, 1, kModeCable, u"RPW1"},
                           {0x1209, 0x5A02, 1, kModeReceiver, u"RPW1"},
                           {0x1209, 0x5A03, 2, kModeCable, u"RS8K"}});
    worker.set_current_profile(profile);
    worker.set_supports_lighting(true);
    worker.RunTask(TaskId::kStartupScan);
    for (int i = 0; i < 3 && !input.Empty(); ++i) notification();
    DeviceTask keys = MakeTask(TaskId::kWriteKeyFunctions);
    keys.key_slot = 2;
    keys.macro_id = macro_id;
    DeviceTask light = MakeTask(TaskId::kWriteLightMode);
    light.light_mode = 2;
    for (const DeviceTask& task : {MakeTask(TaskId::kWriteReportRate), MakeTask(TaskId::kWriteDpiStages), keys,
                                   light, MakeTask(TaskId::kWriteSensorParameters)}) {
      if (input.Empty()) break;
      worker.RunTask(task);
      notification();
    }
    if (!input.Empty()) worker.RunTask(TaskId::kReadWithoutScan);
    backend.wake = nullptr;
  }
  fuzz::CheckIntegrity(db);
  return 0;
}
