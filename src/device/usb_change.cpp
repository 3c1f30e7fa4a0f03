/*
 * Maps a udev add or remove event to a task id with UsbChangeTask, and UsbChangeHandler hands any
 * id other than kNoTask to its TaskSink.
 */
#include "device/usb_change.h"

#include "device/device_manager.h"
#include "device/task_sink.h"

namespace rodent {
namespace {

const UsbPair* FirstMatch(const UsbChangeEvent& event, const std::vector<UsbPair>& configured) {
  for (const auto& p : configured) {
    // Only the first pair with the same vendor and product id is returned; callers only test it
    // for null, so a pair listed twice changes nothing.
    if (p.vid == event.vid && p.pid == event.pid) return &p;
  }
  return nullptr;
}

}  // namespace

int UsbChangeTask(const UsbChangeEvent& event, const std::vector<UsbPair>& configured,
                  bool has_devices) {
  switch (event.action) {
    case UsbChangeEvent::Action::kAdd: {
      if (!FirstMatch(event, configured)) return kNoTask;
      // One accepted page/usage pair among the interface's usages is enough; an empty usage list
      // queues nothing.
      for (const auto& [page, usage] : event.usages) {
        if (IsAcceptedUsage(page, usage)) return kTaskScanAfterArrival;
      }
      return kNoTask;
    }
    case UsbChangeEvent::Action::kRemove:
      if (!has_devices) return kNoTask;
      if (event.interface_number != kRemovalInterface) return kNoTask;
      return FirstMatch(event, configured) ? kTaskReadAfterRemoval : kNoTask;
    case UsbChangeEvent::Action::kOther:
      break;
  }
  return kNoTask;
}

}  // namespace rodent

namespace rodent {

UsbChangeHandler::UsbChangeHandler(TaskSink& sink, std::vector<UsbPair> configured,
                                   std::function<bool()> has_devices)
    : sink_(sink), configured_(std::move(configured)), has_devices_(std::move(has_devices)) {}

int UsbChangeHandler::OnChange(const UsbChangeEvent& event) {
  // An empty has_devices_ function counts as no devices, so a removal then queues nothing.
  int task = UsbChangeTask(event, configured_, has_devices_ && has_devices_());
  if (task != kNoTask) sink_.QueueTask(task);
  return task;
}

}  // namespace rodent
