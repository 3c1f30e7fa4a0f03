#pragma once
// The rules that turn a device change (a hidraw node arriving or leaving) into a
// device task: an arrival of a configured vendor/product pair whose interface has
// an accepted top-level usage queues task 2; while devices are present, the
// removal of interface 2 of a configured pair queues task 3; anything else
// queues nothing.
#include <functional>
#include <vector>

#include "device/task_sink.h"
#include "platform/udev_monitor.h"

namespace rodent {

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

// Hands the task of each event to the queue. Runs on the UI thread (the udev
// monitor's callback); `has_devices` reads the main window's flag.
class UsbChangeHandler {
 public:
  UsbChangeHandler(TaskSink& sink, std::vector<UsbPair> configured, std::function<bool()> has_devices);
  // Returns the queued task id, or kNoTask.
  int OnChange(const UsbChangeEvent& event);

 private:
  TaskSink& sink_;
  std::vector<UsbPair> configured_;
  std::function<bool()> has_devices_;
};

}  // namespace rodent
