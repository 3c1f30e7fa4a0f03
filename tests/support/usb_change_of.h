#pragma once
// What the udev monitor hands over for an emulated device change.
#include "emulator/hid_bus.h"
#include "platform/udev_monitor.h"

namespace rodent::test {

inline UsbChangeEvent UsbChangeOf(const HotplugEvent& h) {
  UsbChangeEvent e;
  e.action = h.added ? UsbChangeEvent::Action::kAdd : UsbChangeEvent::Action::kRemove;
  e.vid = h.info.vendor_id;
  e.pid = h.info.product_id;
  e.interface_number = h.info.interface_number;
  if (h.added) e.usages = {{h.info.usage_page, h.info.usage}};
  return e;
}

}  // namespace rodent::test
