/*
 * Keeps the emulated USB devices in a list indexed by number minus one, each with its interfaces
 * sorted by interface number, its fault plan and a log of its writes. A write from an
 * EmulatedHandle runs under the bus mutex through WriteLocked: it is checked against the interface
 * spec, padded, logged and passed to the interface's handler. The handler's answer, after answer
 * faults, is pushed to the InputQueue of every open handle on that interface. Topology changes
 * collect HotplugEvents while locked, and Notify hands them to the callback only after the mutex
 * is released.
 */
#include "emulator/hid_bus.h"

#include <algorithm>
#include <cstdio>

#include "emulator/fake_clock.h"
#include "emulator/input_queue.h"

namespace rodent {

struct HidBus::Interface {
  InterfaceSpec spec;
  OutputHandler handler;
  // Held weakly: each EmulatedHandle owns its queue, so the queue of a destroyed handle expires
  // here and is pruned by the next Open.
  std::vector<std::weak_ptr<InputQueue>> handles;
};

struct HidBus::Device {
  int number = 0;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t release = 0;
  bool plugged = false;
  // AddInterface keeps this sorted, so enumeration and hot-plug events list the interfaces in
  // number order.
  std::vector<std::unique_ptr<Interface>> interfaces;  // by interface number
  FaultPlan faults;
  // Every write that passes the spec checks is appended, including those failed by fault
  // injection; nothing here trims it.
  std::vector<WrittenReport> writes;
};

// One open handle. It keeps the bus alive, so a handle that outlives the
// emulator fails its I/O instead of touching freed memory.
class EmulatedHandle final : public HidHandle {
 public:
  EmulatedHandle(std::shared_ptr<HidBus> bus, int device, int number,
                 std::shared_ptr<InputQueue> queue)
      : bus_(std::move(bus)), device_(device), number_(number), queue_(std::move(queue)) {}
  ~EmulatedHandle() override {
    // Clearing the listener waits for one that is running, so no listener runs after the handle is
    // gone; Close then makes later reads on the queue fail.
    queue_->SetListener(nullptr);
    queue_->Close();
  }

  int Write(const uint8_t* data, size_t length) override {
    std::string error;
    const int n = bus_->WriteFromHandle(device_, number_, queue_.get(), data, length, &error);
    if (n < 0) SetError(error);
    return n;
  }
  int Read(uint8_t* data, size_t length, int timeout_ms) override {
    const int n = queue_->Read(data, length, timeout_ms);
    if (n < 0) SetError(queue_->closed() ? "device disconnected" : "read failed");
    return n;
  }
  std::string LastError() const override {
    std::lock_guard<std::mutex> lock(error_mutex_);
    return error_;
  }
  bool SetInputListener(std::function<void()> listener) override {
    queue_->SetListener(std::move(listener));
    return true;
  }

 private:
  void SetError(const std::string& e) {
    std::lock_guard<std::mutex> lock(error_mutex_);
    error_ = e;
  }
  std::shared_ptr<HidBus> bus_;
  int device_;
  int number_;
  std::shared_ptr<InputQueue> queue_;
  mutable std::mutex error_mutex_;
  std::string error_;
};

HidBus::HidBus(Clock& clock, FakeClock* fake) : clock_(clock), fake_(fake) {}

HidBus::~HidBus() = default;

std::string HidBus::PathOf(int device, int number) {
  return "emu:" + std::to_string(device) + ":" + std::to_string(number);
}

HidBus::Device* HidBus::FindDevice(int device) {
  // Device numbers start at 1 and are never reused, so device n sits at index n - 1; 0, negatives
  // and numbers past the end give null.
  if (device < 1 || device > static_cast<int>(devices_.size())) return nullptr;
  return devices_[device - 1].get();
}

const HidBus::Device* HidBus::FindDevice(int device) const {
  if (device < 1 || device > static_cast<int>(devices_.size())) return nullptr;
  return devices_[device - 1].get();
}

HidBus::Interface* HidBus::Find(int device, int number) {
  Device* d = FindDevice(device);
  if (!d) return nullptr;
  for (auto& i : d->interfaces) {
    if (i->spec.number == number) return i.get();
  }
  return nullptr;
}

const HidBus::Interface* HidBus::Find(int device, int number) const {
  return const_cast<HidBus*>(this)->Find(device, number);
}

HidDeviceInfo HidBus::InfoOf(const Device& d, const Interface& i) const {
  HidDeviceInfo info;
  info.path = PathOf(d.number, i.spec.number);
  info.vendor_id = d.vendor_id;
  info.product_id = d.product_id;
  info.release = d.release;
  info.usage_page = i.spec.usage_page;
  info.usage = i.spec.usage;
  info.interface_number = i.spec.number;
  return info;
}

int HidBus::AddDevice(uint16_t vendor_id, uint16_t product_id, uint16_t release) {
  auto d = std::make_unique<Device>();
  d->number = static_cast<int>(devices_.size()) + 1;
  d->vendor_id = vendor_id;
  d->product_id = product_id;
  d->release = release;
  devices_.push_back(std::move(d));
  return static_cast<int>(devices_.size());
}

void HidBus::AddInterface(int device, const InterfaceSpec& spec, OutputHandler handler,
                          std::vector<HotplugEvent>* events) {
  Device* d = FindDevice(device);
  // An unknown device or an interface number already present is ignored, so a duplicate keeps the
  // first handler.
  if (!d || Find(device, spec.number)) return;
  auto i = std::make_unique<Interface>();
  i->spec = spec;
  i->handler = std::move(handler);
  // Inserts before the first higher number to keep the list sorted; adding 3 to {0, 1, 2} appends
  // it.
  auto at = std::find_if(d->interfaces.begin(), d->interfaces.end(),
                         [&](const auto& x) { return x->spec.number > spec.number; });
  Interface& added = **d->interfaces.insert(at, std::move(i));
  // Only a plugged device announces the new interface; an unplugged one announces it when
  // SetPlugged plugs it in.
  if (d->plugged && events) events->push_back({true, InfoOf(*d, added)});
}

void HidBus::RemoveInterface(int device, int number, std::vector<HotplugEvent>* events) {
  Device* d = FindDevice(device);
  if (!d) return;
  for (auto it = d->interfaces.begin(); it != d->interfaces.end(); ++it) {
    if ((*it)->spec.number != number) continue;
    // Open handles are closed before the interface is erased, so their reads fail with -1 from
    // then on.
    CloseHandles(**it);
    if (d->plugged && events) events->push_back({false, InfoOf(*d, **it)});
    d->interfaces.erase(it);
    return;
  }
}

void HidBus::CloseHandles(Interface& i) {
  for (auto& w : i.handles) {
    if (auto q = w.lock()) q->Close();
  }
  i.handles.clear();
}

void HidBus::SetPlugged(int device, bool plugged, std::vector<HotplugEvent>* events) {
  Device* d = FindDevice(device);
  // Setting the state the device already has does nothing and reports no events.
  if (!d || d->plugged == plugged) return;
  d->plugged = plugged;
  for (auto& i : d->interfaces) {
    // Unplugging closes every handle, so plugging back in requires new Opens.
    if (!plugged) CloseHandles(*i);
    if (events) events->push_back({plugged, InfoOf(*d, *i)});
  }
}

bool HidBus::IsPlugged(int device) const {
  const Device* d = FindDevice(device);
  return d && d->plugged;
}

bool HidBus::HasInterface(int device, int number) const { return Find(device, number) != nullptr; }

FaultPlan& HidBus::Faults(int device) {
  // Changes made to the plan returned for an unknown device are wiped by the next such call and
  // never apply to any device.
  static FaultPlan none;
  Device* d = FindDevice(device);
  if (!d) {
    none = FaultPlan{};
    return none;
  }
  return d->faults;
}

std::vector<WrittenReport>& HidBus::Writes(int device) {
  static std::vector<WrittenReport> none;
  Device* d = FindDevice(device);
  if (!d) {
    none.clear();
    return none;
  }
  return d->writes;
}

std::vector<HidDeviceInfo> HidBus::EnumerateLocked() const {
  std::vector<HidDeviceInfo> out;
  for (const auto& d : devices_) {
    if (!d->plugged) continue;
    for (const auto& i : d->interfaces) out.push_back(InfoOf(*d, *i));
  }
  return out;
}

std::vector<HidDeviceInfo> HidBus::Enumerate() {
  std::lock_guard<std::mutex> lock(mutex_);
  return EnumerateLocked();
}

std::unique_ptr<HidHandle> HidBus::Open(const std::string& path) {
  int device = 0;
  int number = 0;
  char tail = 0;
  // Exactly two conversions are required: "emu:1:2" parses, while "emu:1:2x" also fills `tail`,
  // gives 3 and is rejected.
  if (std::sscanf(path.c_str(), "emu:%d:%d%c", &device, &number, &tail) != 2) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  Device* d = FindDevice(device);
  Interface* i = Find(device, number);
  if (!d || !d->plugged || !i) return nullptr;
  auto queue = std::make_shared<InputQueue>(clock_, fake_);
  // Queues of destroyed handles are pruned before the new one is added, so the list does not grow
  // with every reopen.
  i->handles.erase(std::remove_if(i->handles.begin(), i->handles.end(),
                                  [](const auto& w) { return w.expired(); }),
                   i->handles.end());
  i->handles.push_back(queue);
  // The handle shares ownership of the bus, which therefore must itself be owned by a shared_ptr
  // for shared_from_this to work.
  return std::make_unique<EmulatedHandle>(shared_from_this(), device, number, std::move(queue));
}

void HidBus::SetHotplugCallback(HotplugCallback callback) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  callback_ = std::move(callback);
}

void HidBus::Notify(const std::vector<HotplugEvent>& events) {
  if (events.empty()) return;
  // The callback is copied under its own mutex and run outside it, so it may replace the callback
  // or call into the bus without deadlocking.
  HotplugCallback cb;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    cb = callback_;
  }
  if (!cb) return;
  for (const auto& e : events) cb(e);
}

void HidBus::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& d : devices_) {
    // Handles are closed and interfaces with their handlers dropped without any events; the
    // devices keep their numbers but stay empty and unplugged.
    for (auto& i : d->interfaces) CloseHandles(*i);
    d->interfaces.clear();
    d->plugged = false;
  }
}

void HidBus::Deliver(Device& d, Interface& i, std::vector<uint8_t> report) {
  for (auto& w : i.handles) {
    // Each open handle gets its own copy, readable after the device's latency.
    if (auto q = w.lock()) q->Push(report, d.faults.latency_ms);
  }
}

void HidBus::SendInput(int device, int number, std::vector<uint8_t> report) {
  Device* d = FindDevice(device);
  Interface* i = Find(device, number);
  if (!d || !d->plugged || !i) return;
  Deliver(*d, *i, std::move(report));
}

namespace {
// Consumes one use of a "next N" fault; -1 never runs out.
bool Take(int& count) {
  // A count of 2 gives true, true, then false; -1 stays -1 and keeps giving true.
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}
}  // namespace

std::vector<uint8_t> HidBus::ApplyAnswerFaults(Device& d, std::vector<uint8_t> answer, bool* drop) {
  FaultPlan& f = d.faults;
  *drop = Take(f.drop_answers);
  // A dropped answer returns before the other faults, so their counts are not consumed by it.
  if (*drop) return {};
  if (Take(f.garbage_answers)) {
    // Byte 0, the report ID, is kept; every data byte comes from one xorshift generator shared by
    // the whole bus, so the bytes repeat from run to run.
    for (size_t k = 1; k < answer.size(); ++k) {
      garbage_seed_ ^= garbage_seed_ << 13;
      garbage_seed_ ^= garbage_seed_ >> 17;
      garbage_seed_ ^= garbage_seed_ << 5;
      answer[k] = static_cast<uint8_t>(garbage_seed_);
    }
  }
  // answer[2] is data byte 1 after the report ID; it is set after the garbage step, so the chosen
  // status survives it.
  if (Take(f.status_answers) && answer.size() > 2) answer[2] = f.status;
  // Keeps the report ID plus `short_length` data bytes: with the default 3 a 65-byte answer
  // becomes 4 bytes; a shorter answer stays as it is.
  if (Take(f.short_answers)) answer.resize(std::min(answer.size(), 1 + f.short_length));
  return answer;
}

int HidBus::WriteFromHandle(int device, int number, const InputQueue* queue, const uint8_t* data,
                            size_t length, std::string* error) {
  std::vector<HotplugEvent> events;
  // WriteLocked releases the mutex on return, so Notify runs unlocked as the hot-plug rules
  // require.
  const int n = WriteLocked(device, number, queue, data, length, error, &events);
  Notify(events);
  return n;
}

int HidBus::WriteLocked(int device, int number, const InputQueue* queue, const uint8_t* data,
                        size_t length, std::string* error, std::vector<HotplugEvent>* events) {
  std::lock_guard<std::mutex> lock(mutex_);
  Device* d = FindDevice(device);
  Interface* i = Find(device, number);
  // A closed queue means this handle belonged to an interface that was unplugged or removed, so it
  // stays dead even when the device is plugged in again.
  if (!d || !d->plugged || !i || queue->closed()) {
    *error = "device disconnected";
    return -1;
  }
  const InterfaceSpec& spec = i->spec;
  // A write may be shorter than the report but at most the report ID plus `output_length` bytes;
  // an interface with `output_length` 0 accepts no writes.
  if (data == nullptr || length == 0 || spec.output_length == 0 ||
      length > spec.output_length + 1) {
    *error = "invalid output report";
    return -1;
  }
  if (std::find(spec.report_ids.begin(), spec.report_ids.end(), data[0]) == spec.report_ids.end()) {
    *error = "unknown report ID";
    return -1;
  }
  std::vector<uint8_t> report(data, data + length);
  // With `output_length` 64, a 3-byte write becomes a 65-byte report and 65 is returned.
  report.resize(spec.output_length + 1, 0);  // padded to the output report length
  WrittenReport w;
  w.time_ms = clock_.NowMs();
  w.path = PathOf(device, number);
  w.data = report;
  // A write failed by injection is still logged with `failed` set, but never reaches the handler.
  w.failed = Take(d->faults.fail_writes);
  const bool failed = w.failed;
  d->writes.push_back(std::move(w));
  if (failed) {
    *error = "write failed";
    return -1;
  }
  // An interface without a handler, or a handler that answers nothing, sends no input.
  std::vector<uint8_t> answer = i->handler ? i->handler(report) : std::vector<uint8_t>{};
  if (!answer.empty()) {
    bool drop = false;
    answer = ApplyAnswerFaults(*d, std::move(answer), &drop);
    if (!drop) Deliver(*d, *i, std::move(answer));
  }
  // Only positive counts run down. The unplug comes after the answer was delivered, and closing
  // the handles empties their queues, so the write succeeds while its answer is never read.
  if (d->faults.vanish_after_writes > 0 && --d->faults.vanish_after_writes == 0) {
    SetPlugged(device, false, events);
  }
  return static_cast<int>(report.size());
}

}  // namespace rodent
