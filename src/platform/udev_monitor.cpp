/*
 * Watches hidraw nodes being added and removed through a udev netlink monitor and turns each into
 * a UsbChangeEvent. Start creates the udev context and a monitor filtered to the hidraw subsystem;
 * the caller polls fd() and calls Process, which drains what is pending. Vendor, product and
 * interface come from the device path, which still parses for removals; an addition without a HID
 * component in its path falls back to the parent hid device's HID_ID, and additions also get the
 * report descriptor's top-level usages from sysfs.
 */
#include "platform/udev_monitor.h"

#include <libudev.h>

#include <cstdlib>
#include <cstring>

#include "platform/hid_descriptor.h"

namespace rodent {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseHexField(const std::string& text, int& out) {
  // At most 8 hex digits, as HID_ID carries; only the low 16 bits are kept, so "00005A01" gives
  // 0x5A01.
  if (text.empty() || text.size() > 8) return false;
  for (char c : text) {
    if (!IsHex(c)) return false;
  }
  out = static_cast<int>(std::strtoul(text.c_str(), nullptr, 16) & 0xFFFF);
  return true;
}

// "0003:1209:5A01.0007"
bool ParseHidComponent(const std::string& c, int& vid, int& pid) {
  // Exact layout: 4 hex digits, ':', 4, ':', 4, '.', 4; the positions checked below are every
  // character that is not a separator.
  if (c.size() != 19 || c[4] != ':' || c[9] != ':' || c[14] != '.') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18}) {
    if (!IsHex(c[i])) return false;
  }
  return ParseHexField(c.substr(5, 4), vid) && ParseHexField(c.substr(10, 4), pid);
}

// "1-4:1.2", "3-1.4.2:1.0" -> interface number
bool ParseUsbInterfaceComponent(const std::string& c, int& interface_number) {
  // A component such as "0000:00:14.0" fails below: its part before the colon has no dash.
  auto colon = c.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string port = c.substr(0, colon);
  auto dash = port.find('-');
  if (dash == std::string::npos || dash == 0) return false;
  for (size_t i = 0; i < port.size(); ++i) {
    if (i != dash && !IsDigit(port[i]) && port[i] != '.') return false;
  }
  std::string rest = c.substr(colon + 1);
  auto dot = rest.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= rest.size()) return false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i != dot && !IsDigit(rest[i])) return false;
  }
  // For "1-4:1.2": port "1-4", rest "1.2", so the interface number is 2.
  std::string number = rest.substr(dot + 1);
  if (number.size() > 3) return false;
  interface_number = std::atoi(number.c_str());
  return true;
}

}  // namespace

bool ParseHidrawDevpath(const std::string& devpath, UsbChangeEvent& event) {
  bool found_hid = false;
  size_t start = 0;
  // Walks the '/'-separated components; the <= lets the text after the final '/' be examined too.
  // Interface components count only before a HID component, so the last one before it wins; a
  // later HID component overwrites vid and pid.
  while (start <= devpath.size()) {
    size_t end = devpath.find('/', start);
    if (end == std::string::npos) end = devpath.size();
    std::string c = devpath.substr(start, end - start);
    int vid, pid, number;
    if (ParseHidComponent(c, vid, pid)) {
      event.vid = vid;
      event.pid = pid;
      found_hid = true;
    } else if (!found_hid && ParseUsbInterfaceComponent(c, number)) {
      event.interface_number = number;
    }
    start = end + 1;
  }
  return found_hid;
}

bool ParseHidId(const std::string& hid_id, int& vid, int& pid) {
  // bus:vendor:product, each hexadecimal (8 digits for vendor and product).
  auto a = hid_id.find(':');
  if (a == std::string::npos) return false;
  auto b = hid_id.find(':', a + 1);
  if (b == std::string::npos) return false;
  // The bus field before the first ':' is not checked.
  return ParseHexField(hid_id.substr(a + 1, b - a - 1), vid) &&
         ParseHexField(hid_id.substr(b + 1), pid);
}

UsbChangeEvent::Action ParseUdevAction(const char* action) {
  if (!action) return UsbChangeEvent::Action::kOther;
  if (std::strcmp(action, "add") == 0) return UsbChangeEvent::Action::kAdd;
  if (std::strcmp(action, "remove") == 0) return UsbChangeEvent::Action::kRemove;
  return UsbChangeEvent::Action::kOther;
}

UdevMonitor::UdevMonitor(Callback callback) : callback_(std::move(callback)) {}

UdevMonitor::~UdevMonitor() {
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

bool UdevMonitor::Start() {
  // A second Start on a running monitor keeps it.
  if (monitor_) return true;
  udev_ = udev_new();
  if (!udev_) return false;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    // Any failed step releases both objects, so fd() stays -1 and Start may be tried again.
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    udev_unref(udev_);
    udev_ = nullptr;
    return false;
  }
  return true;
}

int UdevMonitor::fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

int UdevMonitor::Process() {
  if (!monitor_) return 0;
  int delivered = 0;
  // The monitor's socket is non-blocking: receive until nothing is pending.
  while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
    UsbChangeEvent event;
    event.action = ParseUdevAction(udev_device_get_action(dev));
    if (const char* node = udev_device_get_devnode(dev)) event.devnode = node;
    const char* devpath = udev_device_get_devpath(dev);
    bool known = devpath && ParseHidrawDevpath(devpath, event);
    if (!known && event.action == UsbChangeEvent::Action::kAdd) {
      udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
      const char* hid_id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
      if (hid_id) ParseHidId(hid_id, event.vid, event.pid);
    }
    if (event.action == UsbChangeEvent::Action::kAdd) {
      std::vector<uint8_t> descriptor;
      const char* syspath = udev_device_get_syspath(dev);
      // Descriptors are read only on additions, while the node's sysfs entry exists.
      if (syspath && ReadSysfsReportDescriptor(syspath, descriptor)) {
        event.usages = ParseReportDescriptor(descriptor.data(), descriptor.size()).top_level_usages;
      }
    }
    // The event holds its own copies of the strings, so the device can be released before the
    // callback runs.
    udev_device_unref(dev);
    if (callback_) callback_(event);
    ++delivered;
  }
  return delivered;
}

}  // namespace rodent
