/*
 * Runs a set of emulated mice on a shared HidBus, one Unit per mouse, each holding the mouse, its
 * receiver, its boot loader and its bus device numbers. AddModel creates a cable device and a
 * receiver device for each product ID the model has, and registers vendor-interface handlers that
 * route each output report to the mouse directly or through the receiver. Both handlers answer
 * inside WithKeptState, which reloads settings from an optional state file before answering and
 * writes them back after. Most public methods take the bus mutex and find the unit by index; those
 * that cause hotplug events collect them under the lock and notify only after releasing it.
 */
#include "emulator/emulator.h"

#include "common/file_read.h"

#include <sstream>

#include "emulator/emulated_receiver.h"
#include "emulator/mouse_protocol.h"
#include "emulator/scenario.h"
#include "emulator/state_file.h"
#include "common/log.h"

namespace rodent {

using namespace emulated_protocol;

// The bus handlers capture a raw pointer to the unit, so it must keep its address; units_ holds
// each one through a unique_ptr, which keeps it in place as the vector grows.
struct Emulator::Unit {
  // The receiver keeps a reference to this unit's own mouse, so the two live and die together.
  explicit Unit(const MouseModel& model) : mouse(model), receiver(mouse) {}
  EmulatedMouse mouse;
  EmulatedReceiver receiver;
  EmulatedBootLoader boot_loader;
  int cable_device = 0;       // bus device numbers; 0 = none
  int receiver_device = 0;
  int upgrade_device = 0;     // the device that shows the boot loader interface
  bool mouse_on = true;
  // Zero disables the drop. For example, 2 means the next command counts down to 1 and the one
  // after that drops the link before it is answered.
  int drop_after_commands = 0;  // the mouse drops when the Nth command from now reaches the receiver
};

namespace {

// Builds one interface description. Report IDs default to the single ID 0.
InterfaceSpec Spec(int number, uint16_t page, uint16_t usage, size_t output_length,
                   std::vector<uint8_t> ids = {0}) {
  InterfaceSpec s;
  s.number = number;
  s.usage_page = page;
  s.usage = usage;
  s.output_length = output_length;
  s.report_ids = std::move(ids);
  return s;
}

}  // namespace

Emulator::Emulator()
    : bus_(std::make_shared<HidBus>(SystemClock(), nullptr)), backend_(bus_) {}

// fake_ keeps a pointer to the clock, so the clock must outlive the emulator.
Emulator::Emulator(FakeClock& clock)
    : fake_(&clock), bus_(std::make_shared<HidBus>(clock, &clock)), backend_(bus_) {}

// The bus is shared with backend_, and its handlers capture this and unit pointers, so the bus is
// shut down before those go away.
Emulator::~Emulator() { bus_->Shutdown(); }

template <class F>
auto Emulator::WithKeptState(F&& answer) {
  // If there is no state file, or it cannot be locked, the answer is given from memory and nothing
  // is saved.
  if (!state_file_ || !state_file_->Lock()) return answer();
  // A problem is told once, not at every report.
  std::string problem;
  // told_ is never cleared, so a problem that comes back after good reads is still not logged
  // again; only a different problem is.
  if (!LoadKeptState(&problem) && problem != told_) LogWarn("emulated mice: " + problem);
  if (!problem.empty()) told_ = problem;
  auto result = answer();
  SaveKeptState();
  state_file_->Unlock();
  return result;
}

// Brings the in-memory settings in line with the file and returns false only after setting
// *problem. A file that is unchanged since the last read leaves memory as it is.
bool Emulator::LoadKeptState(std::string* problem) {
  std::string text, why;
  switch (state_file_->ReadIfChanged(&text, &why)) {
    case EmulatorStateFile::Read::kUnchanged:
      return true;
    case EmulatorStateFile::Read::kMissing:
      // No file (never written, or reset by another process): factory
      // settings, which need no file until they change.
      for (auto& u : units_) u->mouse.FactoryReset();
      // Recording the factory text as saved means SaveKeptState writes nothing until a setting
      // actually changes.
      saved_state_ = KeptStateText();
      return true;
    case EmulatorStateFile::Read::kUnreadable: {
      // Too large, or not a file: put aside, so that the next change can be kept.
      const std::string moved = state_file_->KeepDamaged();
      *problem = "cannot read the state file " + PrintableText(state_file_->path()) + " (" + why + ")" +
                 (moved.empty() ? "" : "; it was put aside as " + PrintableText(moved)) +
                 ", and the mice go on from the settings they had";
      // The current settings are recorded as saved, so the next save writes a new file only if the
      // answer changes something.
      saved_state_ = KeptStateText();
      return false;
    }
    case EmulatorStateFile::Read::kChanged:
      break;
  }
  std::vector<KeptMouse> kept;
  std::string error;
  if (!ParseEmulatorState(text, &kept, &error)) {
    const std::string moved = state_file_->KeepDamaged();
    *problem = "the state file " + PrintableText(state_file_->path()) + " is damaged (" + error + ")" +
               (moved.empty() ? "" : "; it was put aside as " + PrintableText(moved)) +
               ", and the mice go on from the settings they had";
    // Same as for an unreadable file: memory stays, and a file is written again only after a
    // change.
    saved_state_ = KeptStateText();
    return false;
  }
  // A mouse of the file is taken when the scenario has a mouse of that model
  // in its place; the others keep factory settings.
  for (size_t m = 0; m < units_.size(); ++m) {
    EmulatedMouse& mouse = units_[m]->mouse;
    mouse.FactoryReset();
    // Matching is by position and device code. For example, a file of 2 mice loaded into 3 units
    // leaves unit 2 at factory settings, and so is any unit whose model differs from the file's
    // entry at its index.
    if (m < kept.size() && kept[m].device_code == mouse.model().device_code) {
      CopyKeptSettings(kept[m].state, mouse.mutable_state());
    }
  }
  // The file's own text is kept, so a save rewrites the file whenever the formatted settings
  // differ from it byte for byte.
  saved_state_ = text;
  return true;
}

// One entry per unit, in unit order, with its device code and full state.
std::string Emulator::KeptStateText() const {
  std::vector<KeptMouse> kept;
  for (const auto& u : units_) kept.push_back({u->mouse.model().device_code, u->mouse.state()});
  return FormatEmulatorState(kept);
}

void Emulator::SaveKeptState() {
  const std::string text = KeptStateText();
  if (text == saved_state_) return;
  // On failure saved_state_ keeps its old value, so the next answer tries the write again and
  // warns again.
  if (const std::string failure = state_file_->Write(text); !failure.empty()) {
    LogWarn("emulated mice: cannot write the state file " + PrintableText(state_file_->path()) + ": " + failure);
    return;
  }
  saved_state_ = text;
}

// Fails only when the file cannot be opened. A load problem is reported through *problem, but the
// file is still kept.
bool Emulator::KeepStateIn(const std::string& path, std::string* problem) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  auto file = std::make_unique<EmulatorStateFile>(path);
  if (const std::string failure = file->Open(); !failure.empty()) {
    if (problem) *problem = failure;
    return false;
  }
  // The load is deferred: WithKeptState tries the lock and the read again on every answer.
  if (!file->Lock()) {
    // Another process holds it for long: the first request tries again.
    state_file_ = std::move(file);
    return true;
  }
  state_file_ = std::move(file);
  std::string why;
  if (!LoadKeptState(&why)) {
    // Stored so that the first answer does not log the same problem a second time.
    told_ = why;
    if (problem) *problem = why;
  }
  state_file_->Unlock();
  return true;
}

// The mice are reset in memory in every case. The file is removed only when its lock is taken;
// otherwise it stays as it is.
void Emulator::ResetMice() {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const bool locked = state_file_ && state_file_->Lock();
  for (auto& u : units_) u->mouse.FactoryReset();
  if (locked) {
    const std::string failure = state_file_->Remove();
    if (!failure.empty()) LogWarn("emulated mice: cannot remove " + PrintableText(state_file_->path()) + ": " + failure);
    // The factory text counts as saved, so no file is written until a setting changes.
    saved_state_ = KeptStateText();
    state_file_->Unlock();
  }
}

Clock& Emulator::clock() { return bus_->clock(); }

// Takes no lock itself; every caller holds the bus mutex. An index out of range gives nullptr.
Emulator::Unit* Emulator::UnitOf(int mouse) const {
  if (mouse < 0 || mouse >= static_cast<int>(units_.size())) return nullptr;
  return units_[static_cast<size_t>(mouse)].get();
}

// Returns 0 when the model has no device for that link.
int Emulator::DeviceOf(const Unit& u, Link link) const {
  return link == Link::kCable ? u.cable_device : u.receiver_device;
}

// Only the receiver matters here: the mouse must be on, and its receiver must exist and be plugged
// in. The cable plays no part.
bool Emulator::LinkedLocked(const Unit& u) const {
  return u.mouse_on && u.receiver_device != 0 && bus_->IsPlugged(u.receiver_device);
}

int Emulator::AddModel(const MouseModel& model, const MouseAttachment& how) {
  // Asking for an attachment the model has no product ID for adds nothing and returns -1.
  if ((how.cable && model.cable_pid == 0) || (how.receiver && model.receiver_pid == 0)) return -1;
  std::lock_guard<std::mutex> lock(bus_->mutex());
  auto unit = std::make_unique<Unit>(model);
  Unit* u = unit.get();
  u->mouse_on = how.mouse_on;
  u->receiver.identity_when_unlinked = how.identity_when_unlinked;
  u->mouse.mutable_state().battery_level = how.battery_level;
  u->mouse.mutable_state().battery_status = how.battery_status;
  const size_t data = kReportData;
  if (model.cable_pid != 0) {
    // A device is created for every product ID the model has, even one that starts unplugged.
    const int d = bus_->AddDevice(model.vendor_id, model.cable_pid, model.CableRelease());
    u->cable_device = d;
    bus_->AddInterface(d, Spec(0, 0x0001, 0x0002, 0), nullptr, nullptr);
    bus_->AddInterface(d, Spec(1, 0x000C, 0x0001, 0), nullptr, nullptr);
    // Over the cable the mouse is reached directly, so the link byte is always 1.
    bus_->AddInterface(d, Spec(kVendorInterface, 0xFF01, 0x0010, data, {0x00, kKeyProbe}),
                       [this, u](const std::vector<uint8_t>& r) {
                         return WithKeptState([&] { return u->mouse.HandleRequest(r, 1); });
                       },
                       nullptr);
    bus_->Faults(d).latency_ms = how.latency_ms;
    // A null event list means setup raises no hotplug notification.
    bus_->SetPlugged(d, how.cable, nullptr);
  }
  if (model.receiver_pid != 0) {
    const int d = bus_->AddDevice(model.vendor_id, model.receiver_pid, model.receiver_release);
    u->receiver_device = d;
    bus_->AddInterface(d, Spec(0, 0x0001, 0x0002, 0), nullptr, nullptr);
    bus_->AddInterface(d, Spec(1, 0x000C, 0x0001, 0), nullptr, nullptr);
    bus_->AddInterface(d, Spec(kVendorInterface, 0x0001, 0x0000, data, {0x00, kKeyProbe}),
                       [this, u](const std::vector<uint8_t>& r) {
                         return WithKeptState([&] {
                           // The count is decremented only while positive, and the drop happens
                           // only if the mouse is linked at that moment. A count that reaches 0
                           // while the mouse is unlinked is used up with no effect.
                           if (u->drop_after_commands > 0 && --u->drop_after_commands == 0 && LinkedLocked(*u)) {
                             // The mouse goes away before the command reaches it:
                             // the receiver tells of the drop, then answers "not linked".
                             u->mouse_on = false;
                             bus_->SendInput(u->receiver_device, kVendorInterface, u->receiver.LinkReport(false));
                           }
                           return u->receiver.HandleRequest(r, LinkedLocked(*u));
                         });
                       },
                       nullptr);
    bus_->Faults(d).latency_ms = how.latency_ms;
    bus_->SetPlugged(d, how.receiver, nullptr);
  }
  units_.push_back(std::move(unit));
  const int number = static_cast<int>(units_.size()) - 1;
  if (how.upgrade_mode) {
    // The boot loader goes on the cable when the mouse is attached by cable or has no receiver.
    // For example, a receiver-only attachment on a model with both product IDs puts it on the
    // receiver.
    const int d = how.cable || u->receiver_device == 0 ? u->cable_device : u->receiver_device;
    u->upgrade_device = d;
    bus_->AddInterface(
        d, Spec(kBootLoaderInterface, 0xFFEF, 0x0000, EmulatedBootLoader::kReportSize - 1,
                {EmulatedBootLoader::kReportId}),
        [u](const std::vector<uint8_t>& r) { return u->boot_loader.HandleReport(r); }, nullptr);
  }
  return number;
}

int Emulator::MouseCount() const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  return static_cast<int>(units_.size());
}

const char* Emulator::DefaultScenario() {
  return "# Rodent Pro Wireless through its receiver, Rodent Swift 8K on its cable.\n"
         "mouse RPW1 receiver\n"
         "mouse RS8K cable\n";
}

// The whole text is parsed before any mouse is added, so a parse error adds none. Each successful
// call appends units after those already present.
bool Emulator::LoadScenario(std::string_view text, std::string* error) {
  std::vector<ScenarioMouse> mice;
  if (!ParseScenario(text, &mice, error)) return false;
  for (const ScenarioMouse& m : mice) {
    MouseAttachment a;
    a.cable = m.cable;
    a.receiver = m.receiver;
    a.mouse_on = m.mouse_on;
    a.upgrade_mode = m.upgrade_mode;
    a.identity_when_unlinked = m.identity_when_unlinked;
    a.battery_level = static_cast<uint8_t>(m.battery_level);
    a.battery_status = static_cast<uint8_t>(m.battery_status);
    a.latency_ms = m.latency_ms;
    AddModel(m.model, a);
  }
  return true;
}

bool Emulator::LoadScenarioFile(const std::string& path, std::string* error) {
  std::string text;
  std::string why;
  if (ReadRegularFile(path, kMaxScenarioBytes, &text, &why) != FileReadResult::kOk) {
    if (error) *error = "cannot read the scenario " + PrintableText(path) + ": " + why;
    return false;
  }
  if (LoadScenario(text, error)) return true;
  if (error) *error = "scenario " + PrintableText(path) + ": " + *error;
  return false;
}

// An explicit file is used first. Otherwise the data folder's file is used unless it is missing;
// any other read failure is reported by LoadScenarioFile. Only a missing file falls back to the
// built-in text. For example, "/data" gives "/data/emulator/default.scenario", and an empty folder
// gives a relative path.
bool Emulator::LoadScenarioOrDefault(const std::string& file, const std::string& data_folder,
                                     std::string* error) {
  if (!file.empty()) return LoadScenarioFile(file, error);
  std::string shipped = data_folder;
  if (!shipped.empty() && shipped.back() != '/') shipped += '/';
  shipped += "emulator/default.scenario";
  std::string text;
  if (ReadRegularFile(shipped, kMaxScenarioBytes, &text) != FileReadResult::kMissing) {
    return LoadScenarioFile(shipped, error);
  }
  return LoadScenario(DefaultScenario(), error);
}

// Returns an empty string when the unit or the device for that link does not exist.
std::string Emulator::Path(int mouse, Link link, int interface_number) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  const int d = u ? DeviceOf(*u, link) : 0;
  return d ? HidBus::PathOf(d, interface_number) : std::string();
}

void Emulator::Plug(int mouse, Link link, bool plugged) {
  std::vector<HotplugEvent> events;
  {
    std::lock_guard<std::mutex> lock(bus_->mutex());
    Unit* u = UnitOf(mouse);
    if (!u) return;
    // Notify runs after the lock is released, so a hotplug callback that calls back into the
    // emulator does not block on the mutex.
    if (const int d = DeviceOf(*u, link)) bus_->SetPlugged(d, plugged, &events);
  }
  bus_->Notify(events);
}

void Emulator::DropLinkAfterCommands(int mouse, int n) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  // A later call replaces the earlier count, and a count of 0 or less disables the drop.
  if (Unit* u = UnitOf(mouse)) u->drop_after_commands = n;
}

bool Emulator::Linked(int mouse) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  return u && LinkedLocked(*u);
}

bool Emulator::Plugged(int mouse, Link link) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  const int d = u ? DeviceOf(*u, link) : 0;
  return d != 0 && bus_->IsPlugged(d);
}

bool Emulator::MouseOn(int mouse) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  return u && u->mouse_on;
}

// A link report goes out only when the linked state really flips. For example, turning the mouse
// on while its receiver is unplugged sends nothing.
void Emulator::SetMouseOn(int mouse, bool on) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  Unit* u = UnitOf(mouse);
  if (!u || u->mouse_on == on) return;
  const bool was = LinkedLocked(*u);
  u->mouse_on = on;
  const bool now = LinkedLocked(*u);
  if (was != now) bus_->SendInput(u->receiver_device, kVendorInterface, u->receiver.LinkReport(now));
}

// Moves the single boot loader interface to the chosen device. Moving it to the device it is
// already on does nothing. The boot loader's state lives in the unit, so it survives the move.
bool Emulator::EnterUpgradeMode(int mouse, Link link) {
  std::vector<HotplugEvent> events;
  {
    std::lock_guard<std::mutex> lock(bus_->mutex());
    Unit* u = UnitOf(mouse);
    const int d = u ? DeviceOf(*u, link) : 0;
    if (!d) return false;
    if (u->upgrade_device == d) return true;
    if (u->upgrade_device) bus_->RemoveInterface(u->upgrade_device, kBootLoaderInterface, &events);
    u->upgrade_device = d;
    bus_->AddInterface(
        d, Spec(kBootLoaderInterface, 0xFFEF, 0x0000, EmulatedBootLoader::kReportSize - 1,
                {EmulatedBootLoader::kReportId}),
        [u](const std::vector<uint8_t>& r) { return u->boot_loader.HandleReport(r); }, &events);
  }
  bus_->Notify(events);
  return true;
}

void Emulator::LeaveUpgradeMode(int mouse) {
  std::vector<HotplugEvent> events;
  {
    std::lock_guard<std::mutex> lock(bus_->mutex());
    Unit* u = UnitOf(mouse);
    if (!u || !u->upgrade_device) return;
    bus_->RemoveInterface(u->upgrade_device, kBootLoaderInterface, &events);
    u->upgrade_device = 0;
  }
  bus_->Notify(events);
}

// If neither path is available, the report is dropped.
void Emulator::SendUnsolicited(Unit& u, std::vector<uint8_t> report) {
  // Over the cable when plugged in, else through the receiver when linked.
  if (u.cable_device && bus_->IsPlugged(u.cable_device)) {
    bus_->SendInput(u.cable_device, kVendorInterface, std::move(report));
  } else if (LinkedLocked(u)) {
    bus_->SendInput(u.receiver_device, kVendorInterface, std::move(report));
  }
}

void Emulator::PressDpiButton(int mouse) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  Unit* u = UnitOf(mouse);
  if (!u) return;
  // Going through WithKeptState means the new stage index is saved. The report is built even when
  // it cannot be sent.
  SendUnsolicited(*u, WithKeptState([u] { return u->mouse.PressDpiButton(); }));
}

// Identical values do nothing; otherwise a link report announces the new battery values, but only
// while the mouse is linked.
void Emulator::SetBattery(int mouse, uint8_t level, uint8_t status) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  Unit* u = UnitOf(mouse);
  if (!u) return;
  MouseState& s = u->mouse.mutable_state();
  if (s.battery_level == level && s.battery_status == status) return;
  s.battery_level = level;
  s.battery_status = status;
  if (LinkedLocked(*u)) bus_->SendInput(u->receiver_device, kVendorInterface, u->receiver.LinkReport(true));
}

// Returns a copy; an unknown index gives a default-constructed state.
MouseState Emulator::State(int mouse) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  return u ? u->mouse.state() : MouseState{};
}

BootLoaderState Emulator::BootLoader(int mouse) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  return u ? u->boot_loader.state() : BootLoaderState{};
}

void Emulator::CorruptBootLoaderChunk(int mouse, size_t chunk) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  Unit* u = UnitOf(mouse);
  if (u) u->boot_loader.CorruptChunkOnce(chunk);
}

std::vector<WrittenReport> Emulator::Writes(int mouse, Link link) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  const int d = u ? DeviceOf(*u, link) : 0;
  // A copy of what the bus recorded for that device, or an empty list when there is none.
  return d ? bus_->Writes(d) : std::vector<WrittenReport>{};
}

void Emulator::ClearWrites(int mouse, Link link) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  if (const int d = u ? DeviceOf(*u, link) : 0) bus_->Writes(d).clear();
}

void Emulator::SetFaults(int mouse, Link link, const FaultPlan& plan) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  // Replaces the whole plan, including the latency AddModel set from the attachment.
  if (const int d = u ? DeviceOf(*u, link) : 0) bus_->Faults(d) = plan;
}

FaultPlan Emulator::Faults(int mouse, Link link) const {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  const int d = u ? DeviceOf(*u, link) : 0;
  return d ? bus_->Faults(d) : FaultPlan{};
}

void Emulator::InjectInput(int mouse, Link link, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(bus_->mutex());
  const Unit* u = UnitOf(mouse);
  const int d = u ? DeviceOf(*u, link) : 0;
  if (!d) return;
  // The data goes out after a leading report ID byte of 0, to the vendor interface of the chosen
  // link's device.
  std::vector<uint8_t> report(1, 0);
  report.insert(report.end(), data.begin(), data.end());
  bus_->SendInput(d, kVendorInterface, std::move(report));
}

void Emulator::SetHotplugCallback(HotplugCallback callback) {
  bus_->SetHotplugCallback(std::move(callback));
}

}  // namespace rodent
