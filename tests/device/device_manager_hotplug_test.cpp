// Device arrival and removal: which hidraw changes become device tasks.
#include <gtest/gtest.h>

#include "device/task_sink.h"
#include "device/usb_change.h"
#include "emulator/emulator.h"

namespace rodent {
namespace {

using Action = UsbChangeEvent::Action;

// The three shipped pairs. Matching is by whole vid/pid values, so 0x5A0 does not match 0x5A01
// through 0x5A03.
const std::vector<UsbPair> kConfigured = {{0x1209, 0x5A01}, {0x1209, 0x5A02}, {0x1209, 0x5A03}};

// Builds a change event. With no usages the event behaves like one whose report descriptor could
// not be read: an add of it queues nothing.
UsbChangeEvent Event(Action action, int vid, int pid, int interface_number,
                     std::vector<std::pair<uint16_t, uint16_t>> usages = {}) {
  UsbChangeEvent e;
  e.action = action;
  e.vid = vid;
  e.pid = pid;
  e.interface_number = interface_number;
  e.usages = std::move(usages);
  return e;
}

// `has_devices` is what the callback reports at event time, and `task` is the id expected back,
// with 0 meaning nothing. On a configured pair, an add with a collection of usage 0xFF01/0x0010 or
// 0x0001/0x0000 gives 2, whatever `has_devices` is. A remove of interface 2 gives 3, but only
// while `has_devices` is true. Other interfaces, foreign pairs, an interface of -1 and `kOther`
// events give 0.
TEST(UsbChangeTest, ArrivalAndRemovalRules) {
  struct Case {
    const char* name;
    UsbChangeEvent event;
    bool has_devices;
    int task;
  };
  const Case cases[] = {
      {"vendor interface arrives", Event(Action::kAdd, 0x1209, 0x5A03, 2, {{0xFF01, 0x0010}}), false, 2},
      {"receiver interface arrives", Event(Action::kAdd, 0x1209, 0x5A02, 2, {{0x0001, 0x0000}}), true, 2},
      {"one accepted collection among several",
       Event(Action::kAdd, 0x1209, 0x5A01, 2, {{0x0001, 0x0002}, {0xFF01, 0x0010}}), false, 2},
      {"pointer interface arrives", Event(Action::kAdd, 0x1209, 0x5A03, 0, {{0x0001, 0x0002}}), false, 0},
      {"boot loader arrives", Event(Action::kAdd, 0x1209, 0x5A03, 3, {{0xFFEF, 0x0000}}), false, 0},
      {"unreadable descriptor", Event(Action::kAdd, 0x1209, 0x5A03, 2), false, 0},
      {"usage page right, usage wrong", Event(Action::kAdd, 0x1209, 0x5A03, 2, {{0xFF01, 0x0001}}), false, 0},
      {"foreign pair", Event(Action::kAdd, 0x046D, 0xC077, 2, {{0xFF01, 0x0010}}), false, 0},
      {"pid that is a prefix of a configured one", Event(Action::kAdd, 0x1209, 0x5A0, 2, {{0xFF01, 0x0010}}),
       false, 0},
      {"vendor interface leaves", Event(Action::kRemove, 0x1209, 0x5A03, 2), true, 3},
      {"receiver leaves", Event(Action::kRemove, 0x1209, 0x5A02, 2), true, 3},
      {"interface 0 leaves", Event(Action::kRemove, 0x1209, 0x5A03, 0), true, 0},
      {"interface 3 leaves", Event(Action::kRemove, 0x1209, 0x5A03, 3), true, 0},
      {"removal without devices", Event(Action::kRemove, 0x1209, 0x5A03, 2), false, 0},
      {"foreign removal", Event(Action::kRemove, 0x046D, 0xC077, 2), true, 0},
      {"not USB", Event(Action::kRemove, 0x1209, 0x5A03, -1), true, 0},
      {"change event", Event(Action::kOther, 0x1209, 0x5A03, 2, {{0xFF01, 0x0010}}), true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsbChangeTask(c.event, kConfigured, c.has_devices), c.task) << c.name;
  }
}

TEST(UsbChangeTest, NothingConfiguredQueuesNothing) {
  // With no configured pairs, even an accepted add or a remove with devices present gives 0.
  EXPECT_EQ(UsbChangeTask(Event(Action::kAdd, 0x1209, 0x5A03, 2, {{0xFF01, 0x0010}}), {}, true), 0);
  EXPECT_EQ(UsbChangeTask(Event(Action::kRemove, 0x1209, 0x5A03, 2), {}, true), 0);
}

// Records queued task ids in the order they were queued.
struct RecordingSink final : TaskSink {
  void QueueTask(int id) override { ids.push_back(id); }
  std::vector<int> ids;
};

TEST(UsbChangeTest, HandlerQueuesTasksInEventOrder) {
  RecordingSink sink;
  bool has_devices = false;
  // The lambda reads `has_devices` on every event, so flipping the variable changes how later
  // removals are judged.
  UsbChangeHandler handler(sink, kConfigured, [&] { return has_devices; });
  // A mouse plugged in: its interfaces arrive one by one.
  handler.OnChange(Event(Action::kAdd, 0x1209, 0x5A03, 0, {{0x0001, 0x0002}}));
  handler.OnChange(Event(Action::kAdd, 0x1209, 0x5A03, 1, {{0x000C, 0x0001}}));
  // Interfaces 0 and 1 arrive first and return 0, and `sink.ids` shows that a 0 is never queued.
  // Only interface 2 queues task 2.
  EXPECT_EQ(handler.OnChange(Event(Action::kAdd, 0x1209, 0x5A03, 2, {{0xFF01, 0x0010}})), 2);
  has_devices = true;
  // Unplugged: every interface leaves; only interface 2 counts.
  for (int i = 0; i < 3; ++i) handler.OnChange(Event(Action::kRemove, 0x1209, 0x5A03, i));
  // Three removals produce a single 3, coming from interface 2.
  EXPECT_EQ(sink.ids, (std::vector<int>{2, 3}));
}

// The emulated devices announce every interface of a plugged or unplugged
// device; the rules turn a whole plug-in into one task 2 and an unplug into one
// task 3 (the receiver's vendor interface has the other accepted usage).
TEST(UsbChangeTest, EmulatedPlugAndUnplug) {
  FakeClock clock;
  Emulator emu(clock);
  int m = emu.AddModel(ProWirelessModel(), {.cable = true, .receiver = true});
  ASSERT_GE(m, 0);
  // Before the callback is set, plugging and unplugging announce nothing. These two calls leave
  // both links unplugged, ready for the loop.
  emu.Plug(m, Link::kCable, false);  // no callback yet: nothing announced
  emu.Plug(m, Link::kReceiver, false);
  RecordingSink sink;
  bool has_devices = false;
  UsbChangeHandler handler(sink, kConfigured, [&] { return has_devices; });
  // Converts the emulator's hotplug event into a change event. Usages are filled only on arrival,
  // which is enough because removals are judged without them.
  emu.SetHotplugCallback([&](const HotplugEvent& h) {
    UsbChangeEvent e;
    e.action = h.added ? Action::kAdd : Action::kRemove;
    e.vid = h.info.vendor_id;
    e.pid = h.info.product_id;
    e.interface_number = h.info.interface_number;
    if (h.added) e.usages = {{h.info.usage_page, h.info.usage}};
    handler.OnChange(e);
  });
  for (Link link : {Link::kCable, Link::kReceiver}) {
    sink.ids.clear();
    // Reset before each plug, since removals count only while the callback reports devices
    // present.
    has_devices = false;
    emu.Plug(m, link, true);
    // Every interface of the plugged device is announced, yet only one yields task 2. On the
    // receiver it is the 0x0001/0x0000 vendor collection that is accepted.
    EXPECT_EQ(sink.ids, std::vector<int>{2});
    has_devices = true;
    emu.Plug(m, link, false);
    EXPECT_EQ(sink.ids, (std::vector<int>{2, 3}));
  }
}

}  // namespace
}  // namespace rodent
