// The parts of the hidraw monitor that do not need a live udev: turning a
// device path, an HID_ID and an action into an event.
#include <gtest/gtest.h>

#include "platform/udev_monitor.h"

namespace rodent {
namespace {

TEST(UdevMonitorTest, DevpathGivesIdsAndInterface) {
  struct Case {
    const char* devpath;
    bool ok;
    int vid, pid, interface_number;
  };
  const Case cases[] = {
      {"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2/0003:1209:5A01.0007/hidraw/hidraw5", true,
       0x1209, 0x5A01, 2},
      {"/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.4/3-1.4.2/3-1.4.2:1.0/0003:1209:5A02.000A/hidraw/hidraw0",
       true, 0x1209, 0x5A02, 0},
      {"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:2.12/0003:1209:5a03.0001/hidraw/hidraw1", true,
       0x1209, 0x5A03, 12},
      // Bluetooth and uhid devices have no USB interface.
      {"/devices/virtual/misc/uhid/0005:046D:B01A.0004/hidraw/hidraw3", true, 0x046D, 0xB01A, -1},
      {"/devices/platform/i8042/serio1/input/input5", false, -1, -1, -1},
      {"", false, -1, -1, -1},
      {"/devices/usb1/1-4/1-4:1.2/0003:12G9:5A01.0007/hidraw/hidraw5", false, -1, -1, 2},
  };
  for (const auto& c : cases) {
    UsbChangeEvent e;
    EXPECT_EQ(ParseHidrawDevpath(c.devpath, e), c.ok) << c.devpath;
    EXPECT_EQ(e.vid, c.vid) << c.devpath;
    EXPECT_EQ(e.pid, c.pid) << c.devpath;
    EXPECT_EQ(e.interface_number, c.interface_number) << c.devpath;
  }
}

TEST(UdevMonitorTest, HidIdAndAction) {
  int vid = 0, pid = 0;
  EXPECT_TRUE(ParseHidId("0003:00001209:00005A02", vid, pid));
  EXPECT_EQ(vid, 0x1209);
  EXPECT_EQ(pid, 0x5A02);
  EXPECT_FALSE(ParseHidId("0003:00001209", vid, pid));
  EXPECT_FALSE(ParseHidId("0003:zz:5A02", vid, pid));
  EXPECT_FALSE(ParseHidId("", vid, pid));

  EXPECT_EQ(ParseUdevAction("add"), UsbChangeEvent::Action::kAdd);
  EXPECT_EQ(ParseUdevAction("remove"), UsbChangeEvent::Action::kRemove);
  EXPECT_EQ(ParseUdevAction("change"), UsbChangeEvent::Action::kOther);
  EXPECT_EQ(ParseUdevAction(nullptr), UsbChangeEvent::Action::kOther);
}

TEST(UdevMonitorTest, ProcessWithoutStartDeliversNothing) {
  int calls = 0;
  UdevMonitor monitor([&](const UsbChangeEvent&) { ++calls; });
  EXPECT_EQ(monitor.fd(), -1);
  EXPECT_EQ(monitor.Process(), 0);
  // Where udev is available, a started monitor has a descriptor and nothing pending.
  if (monitor.Start()) {
    EXPECT_GE(monitor.fd(), 0);
    EXPECT_GE(monitor.Process(), 0);
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace rodent
