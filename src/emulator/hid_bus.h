#pragma once
// The emulated USB/HID bus: emulated USB devices with their HID interfaces,
// the handles opened on them, enumeration, hot-plug and fault injection. It
// knows nothing of the mouse protocol: each interface hands the output reports
// written to it to a handler (the firmware of the mouse, receiver or boot
// loader) and delivers whatever the handler answers to every open handle of
// that interface, as hidraw does.
//
// Paths are "emu:<n>:<interface>", n = the USB device's number (from 1).
//
// Threading: one mutex guards everything but the handles' input queues.
// Handlers run with that mutex held and must not call back into the bus.
// Hot-plug callbacks run after the mutex is released, on the thread that
// caused the change.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/fault_plan.h"
#include "platform/hid_backend.h"

namespace rodent {

class Clock;
class FakeClock;
class InputQueue;

struct HotplugEvent {
  bool added = false;     // false: removed
  HidDeviceInfo info;
};
using HotplugCallback = std::function<void(const HotplugEvent&)>;

struct WrittenReport {
  int64_t time_ms = 0;         // on the emulator's clock
  std::string path;
  std::vector<uint8_t> data;   // as the device received it: report ID, then the padded data
  bool failed = false;         // the write was failed by fault injection
};

struct InterfaceSpec {
  int number = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  // Output report length in data bytes, without the report ID; 0 = the
  // interface takes no output reports (writes fail).
  size_t output_length = 0;
  // Report IDs the interface accepts in byte 0 of a write.
  std::vector<uint8_t> report_ids{0};
};

// Called with the bus mutex held; `report` is the padded output report
// (report ID first). Returns the input report to send back (report ID first),
// or nothing.
using OutputHandler = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& report)>;

class HidBus : public std::enable_shared_from_this<HidBus> {
 public:
  // `fake` is null when `clock` is the system clock.
  HidBus(Clock& clock, FakeClock* fake);
  ~HidBus();
  HidBus(const HidBus&) = delete;
  HidBus& operator=(const HidBus&) = delete;

  std::mutex& mutex() { return mutex_; }
  Clock& clock() { return clock_; }

  // The rest requires the mutex held by the caller. Events to report to the
  // hot-plug callback are appended to `events`; hand them to Notify after
  // releasing the mutex.
  int AddDevice(uint16_t vendor_id, uint16_t product_id, uint16_t release);
  void AddInterface(int device, const InterfaceSpec& spec, OutputHandler handler,
                    std::vector<HotplugEvent>* events);
  void RemoveInterface(int device, int number, std::vector<HotplugEvent>* events);
  void SetPlugged(int device, bool plugged, std::vector<HotplugEvent>* events);
  bool IsPlugged(int device) const;
  bool HasInterface(int device, int number) const;
  // Queues an input report (report ID first) on every open handle of the
  // interface, after the device's latency; no answer faults apply.
  void SendInput(int device, int number, std::vector<uint8_t> report);
  FaultPlan& Faults(int device);
  std::vector<WrittenReport>& Writes(int device);
  std::vector<HidDeviceInfo> EnumerateLocked() const;
  // Cuts every interface and handle loose (the owner is going away).
  void Shutdown();

  // Locking entry points for the backend and handles.
  std::vector<HidDeviceInfo> Enumerate();
  std::unique_ptr<HidHandle> Open(const std::string& path);
  void SetHotplugCallback(HotplugCallback callback);
  void Notify(const std::vector<HotplugEvent>& events);

  static std::string PathOf(int device, int number);

 private:
  friend class EmulatedHandle;
  struct Interface;
  struct Device;
  Interface* Find(int device, int number);
  const Interface* Find(int device, int number) const;
  Device* FindDevice(int device);
  const Device* FindDevice(int device) const;
  HidDeviceInfo InfoOf(const Device& d, const Interface& i) const;
  void CloseHandles(Interface& i);
  int WriteFromHandle(int device, int number, const InputQueue* queue, const uint8_t* data,
                      size_t length, std::string* error);
  int WriteLocked(int device, int number, const InputQueue* queue, const uint8_t* data,
                  size_t length, std::string* error, std::vector<HotplugEvent>* events);
  void Deliver(Device& d, Interface& i, std::vector<uint8_t> report);
  std::vector<uint8_t> ApplyAnswerFaults(Device& d, std::vector<uint8_t> answer, bool* drop);

  Clock& clock_;
  FakeClock* fake_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::mutex callback_mutex_;
  HotplugCallback callback_;
  uint32_t garbage_seed_ = 0x12345678u;
};

// The HidBackend view of a bus.
class EmulatedBackend final : public HidBackend {
 public:
  explicit EmulatedBackend(std::shared_ptr<HidBus> bus) : bus_(std::move(bus)) {}
  std::vector<HidDeviceInfo> Enumerate() override { return bus_->Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path) override { return bus_->Open(path); }

 private:
  std::shared_ptr<HidBus> bus_;
};

}  // namespace rodent
