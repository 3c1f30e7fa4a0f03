#pragma once
// Hot-plug of hidraw nodes through a libudev monitor, without a thread: the UI
// loop watches fd() for readability and calls Process(), which turns every
// pending add/remove of a hidraw node into a UsbChangeEvent for the callback.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct udev;
struct udev_monitor;

namespace rodent {

// A hidraw node that arrived or left.
struct UsbChangeEvent {
  enum class Action { kAdd, kRemove, kOther };
  Action action = Action::kOther;
  int vid = -1;               // from the parent HID device (HID_ID); -1 when unknown
  int pid = -1;
  int interface_number = -1;  // the USB interface's bInterfaceNumber; -1 when not USB
  // (usage page, usage) of each top-level collection of an arriving interface,
  // read from its report descriptor; empty when it could not be read.
  std::vector<std::pair<uint16_t, uint16_t>> usages;
  std::string devnode;  // "/dev/hidrawN" when known
};

// Fills vid, pid and interface_number from a hidraw device path such as
// "/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2/0003:1209:5A01.0007/hidraw/hidraw5"
// (the HID device component "bus:vid:pid.instance", the USB interface component
// "port:config.interface"). Works for removals, when sysfs is already gone.
// False when no HID device component is found.
bool ParseHidrawDevpath(const std::string& devpath, UsbChangeEvent& event);

// "0003:00001209:00005A01" (the HID_ID property) -> vid, pid.
bool ParseHidId(const std::string& hid_id, int& vid, int& pid);

UsbChangeEvent::Action ParseUdevAction(const char* action);

class UdevMonitor {
 public:
  using Callback = std::function<void(const UsbChangeEvent&)>;
  explicit UdevMonitor(Callback callback);
  ~UdevMonitor();
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

  // Starts listening; false when udev is not available (hot-plug then stays
  // off; the program works on with manual rescans).
  bool Start();
  // The descriptor to poll for readability; -1 before Start() or after a failure.
  int fd() const;
  // Delivers every pending event; returns how many were delivered. Never blocks.
  int Process();

 private:
  Callback callback_;
  struct udev* udev_ = nullptr;
  struct udev_monitor* monitor_ = nullptr;
};

}  // namespace rodent
