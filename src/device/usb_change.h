#pragma once
// The rules that turn a device change (a hidraw node arriving or leaving) into a
// device task: an arrival of a configured vendor/product pair whose interface has
// an accepted top-level usage queues task 2; while devices are present, the
// removal of interface 2 of a configured pair queues task 3; anything else
// queues nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rodent {

struct UsbChangeEvent {
  enum class Action { kAdd, kRemove, kOther };
  Action action = Action::kOther;
  int vid = -1;               // from the parent HID device's HID_ID; -1 when unknown
  int pid = -1;
  int interface_number = -1;  // the USB interface's bInterfaceNumber; -1 when unknown
  // Top-level collections (usage page, usage) of the arriving interface, read
  // from its report descriptor; empty when it could not be read.
  std::vector<std::pair<uint16_t, uint16_t>> usages;
};

// A configured connection (vendor and product id of one mode of one model).
struct UsbPair {
  int vid = 0;
  int pid = 0;
};

inline constexpr int kNoTask = 0;
// The interface whose removal means the mouse went away.
inline constexpr int kRemovalInterface = 2;

// Task id to queue for the event (2, 3) or kNoTask.
int UsbChangeTask(const UsbChangeEvent& event, const std::vector<UsbPair>& configured,
                  bool has_devices);

}  // namespace rodent
