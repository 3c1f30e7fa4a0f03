#pragma once
// The emulated mice: one object that owns emulated mouse models, their cable
// and receiver connections and boot loaders, and serves them through the
// HidBackend interface. Tests and `--emulate` set it up the same way:
//
//   FakeClock clock;                       // or Emulator emu; for real time
//   Emulator emu(clock);
//   int m = emu.AddModel(ProWirelessModel(), {.cable = false, .receiver = true});
//   DeviceManager dm(emu.Backend(), clock);
//   emu.SetMouseOn(m, false);              // the receiver sends C0 00 ..
//
// USB devices and their HID interfaces (paths "emu:<n>:<interface>", n counts
// the USB devices from 1 in the order AddModel creates them: the cable device
// first, then the receiver):
//   cable (vid, cable pid, release = firmware bytes 0xVVvv):
//     0  usage page 0x0001 usage 0x0002  mouse, takes no output reports
//     1  usage page 0x000C usage 0x0001  consumer keys, takes no output reports
//     2  usage page 0xFF01 usage 0x0010  vendor commands, 64-byte reports, report ID 0
//                                        (0x52 too, for the key probe)
//     3  usage page 0xFFEF usage 0x0000  boot loader, only in upgrade mode;
//                                        64-byte reports with report ID 5
//   receiver (vid, receiver pid, release model.receiver_release):
//     0, 1 and 3 as above; 2 is the vendor interface with usage page 0x0001
//     usage 0x0000 (the other accepted form).
// Unplugging a device removes all its interfaces at once (a removal event per
// interface, interface 2 among them).
//
// Thread-safe: every call may come from any thread.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/boot_loader.h"
#include "emulator/emulated_mouse.h"
#include "emulator/fake_clock.h"
#include "emulator/fault_plan.h"
#include "emulator/hid_bus.h"
#include "emulator/mouse_model.h"

namespace rodent {

class EmulatorStateFile;

enum class Link { kCable, kReceiver };

// How an emulated mouse is attached when it is added.
struct MouseAttachment {
  bool cable = true;            // plugged in by cable
  bool receiver = false;        // its receiver is plugged in
  bool mouse_on = true;         // switched on (links to the receiver)
  bool upgrade_mode = false;    // the boot loader interface is present from the start
  bool identity_when_unlinked = false;  // see EmulatedReceiver
  uint8_t battery_level = 100;
  uint8_t battery_status = 0;
  int latency_ms = 0;           // per report, on every connection
};

inline constexpr int kVendorInterface = 2;
inline constexpr int kBootLoaderInterface = 3;

class Emulator {
 public:
  Emulator();                               // system clock: reads really wait
  explicit Emulator(FakeClock& clock);      // reads never block
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  HidBackend& Backend() { return backend_; }
  Clock& clock();

  // Attaches a mouse; returns its number (0, 1, ...) or -1 when the model has
  // no connection of a requested kind. Nothing is announced to the hot-plug
  // callback for devices present from the start.
  int AddModel(const MouseModel& model, const MouseAttachment& how = {});
  int MouseCount() const;

  // Scenario files (format in scenario.h). On failure nothing is attached and
  // `error` says which line is wrong ("line N: ..."; from a file "scenario
  // PATH: line N: ...", or "cannot read the scenario PATH: why" when the file
  // is missing, not a regular file or larger than kMaxScenarioBytes).
  bool LoadScenario(std::string_view text, std::string* error = nullptr);
  bool LoadScenarioFile(const std::string& path, std::string* error = nullptr);
  // The built-in default: model 1 through its receiver, model 2 on its cable.
  static const char* DefaultScenario();
  // What `--emulate [FILE]` loads: FILE when given, else
  // <data_folder>/emulator/default.scenario when it exists, else the built-in
  // default.
  bool LoadScenarioOrDefault(const std::string& file, const std::string& data_folder,
                             std::string* error = nullptr);

  // Keeps what the mice keep in the state file at `path` (state_file.h),
  // shared with every other process that serves the same scenario: reads it
  // now and around every request a mouse answers. Call after the mice are
  // attached. False when the file cannot be used at all (`problem` says why;
  // the mice then live only as long as this process). True with a `problem`
  // when the file was damaged: it is kept as "<path>.bad" and the mice start
  // with factory settings.
  bool KeepStateIn(const std::string& path, std::string* problem = nullptr);
  // Every mouse back to its factory settings, in the state file too.
  void ResetMice();

  // The path of one interface of a mouse's cable or receiver device.
  std::string Path(int mouse, Link link, int interface_number = kVendorInterface) const;

  // Topology. Plugging and unplugging announce every interface to the
  // hot-plug callback; open handles of an unplugged device fail with -1.
  void Plug(int mouse, Link link, bool plugged);
  // Switches the mouse on or off; its receiver sends C0 when the link changes.
  // A plugged-in cable keeps the mouse reachable over the cable either way.
  void SetMouseOn(int mouse, bool on);
  // The mouse drops behind its receiver when the Nth command from now reaches
  // the receiver (0: never): the receiver sends C0 00 and answers that command
  // "not linked"; the mouse stays off until switched on again.
  void DropLinkAfterCommands(int mouse, int n);
  // Truth for tests: the mouse is linked to its plugged receiver; a device is
  // plugged in; the mouse is switched on.
  bool Linked(int mouse) const;
  bool Plugged(int mouse, Link link) const;
  bool MouseOn(int mouse) const;
  // The boot loader interface appears on (vanishes from) that device.
  bool EnterUpgradeMode(int mouse, Link link);
  void LeaveUpgradeMode(int mouse);

  // What the user does on the mouse.
  void PressDpiButton(int mouse);                              // sends C2
  void SetBattery(int mouse, uint8_t level, uint8_t status);   // receiver sends C0

  // Snapshots.
  MouseState State(int mouse) const;
  BootLoaderState BootLoader(int mouse) const;
  // The boot loader's next data report with this chunk fails its CRC check.
  void CorruptBootLoaderChunk(int mouse, size_t chunk);
  std::vector<WrittenReport> Writes(int mouse, Link link) const;
  void ClearWrites(int mouse, Link link);

  // Faults of one connection (they stay until used up or replaced).
  void SetFaults(int mouse, Link link, const FaultPlan& plan);
  FaultPlan Faults(int mouse, Link link) const;
  // Queues a raw input report (data bytes, report ID 0 implied) on the vendor
  // interface, e.g. an unsolicited report with a chosen byte 1.
  void InjectInput(int mouse, Link link, const std::vector<uint8_t>& data);

  // Hot-plug announcements (interface added or removed), on the thread that
  // made the change, after the emulator's lock is released.
  void SetHotplugCallback(HotplugCallback callback);

 private:
  struct Unit;
  Unit* UnitOf(int mouse) const;
  int DeviceOf(const Unit& u, Link link) const;
  bool LinkedLocked(const Unit& u) const;
  void SendUnsolicited(Unit& u, std::vector<uint8_t> report);
  // Runs `answer` (a request to a mouse, or the user on it) between reading
  // and saving the state file, when there is one. Bus mutex held.
  template <class F>
  auto WithKeptState(F&& answer);
  // Bus mutex and state lock held.
  bool LoadKeptState(std::string* problem);
  void SaveKeptState();
  std::string KeptStateText() const;

  FakeClock* fake_ = nullptr;
  std::shared_ptr<HidBus> bus_;
  EmulatedBackend backend_;
  std::vector<std::unique_ptr<Unit>> units_;  // guarded by bus_->mutex()
  std::unique_ptr<EmulatorStateFile> state_file_;  // guarded by bus_->mutex()
  std::string saved_state_;                         // what the file holds, as written or read
  std::string told_;                                // the last problem with the file that was told
};

}  // namespace rodent
