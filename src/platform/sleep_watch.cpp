/*
 * Turns logind's PrepareForSleep signal into calls of the SleepWatch callback, driven from the
 * caller's own loop. Start opens the system bus and registers the match without waiting; the loop
 * polls fd() and calls Process, whose sd_bus_process hands the signal to OnPrepareForSleep, which
 * reads its boolean and passes it to Deliver.
 */
#include "platform/sleep_watch.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace rodent {

namespace {

int OnPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  int sleeping = 0;
  // A signal whose argument cannot be read as a boolean is dropped without calling back.
  if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
  static_cast<SleepWatch*>(self)->Deliver(sleeping != 0);
  return 0;
}

}  // namespace

SleepWatch::SleepWatch(Callback callback) : callback_(std::move(callback)) {}

SleepWatch::~SleepWatch() {
  sd_bus_slot_unref(slot_);
  sd_bus_flush_close_unref(bus_);
}

bool SleepWatch::Start(std::string& why) {
  int r = sd_bus_open_system(&bus_);
  if (r < 0) {
    why = std::string("no system bus (") + std::strerror(-r) + ")";
    bus_ = nullptr;
    return false;
  }
  // Asked without waiting for the answer, so a slow bus never holds the window up.
  r = sd_bus_match_signal_async(bus_, &slot_, "org.freedesktop.login1", "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "PrepareForSleep", &OnPrepareForSleep,
                                nullptr, this);
  if (r < 0) {
    why = std::string("the sleep signal could not be asked for (") + std::strerror(-r) + ")";
    return false;
  }
  sd_bus_flush(bus_);
  return true;
}

int SleepWatch::fd() const { return bus_ != nullptr ? sd_bus_get_fd(bus_) : -1; }

bool SleepWatch::Process() {
  if (bus_ == nullptr) return false;
  // At most 64 messages are handled per call, and sd_bus_process returning 0 means nothing more is
  // queued; on an error the slot and bus are dropped, so fd() returns -1 from then on.
  for (int i = 0; i < 64; ++i) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      sd_bus_slot_unref(slot_);
      slot_ = nullptr;
      sd_bus_close_unref(bus_);
      bus_ = nullptr;
      return false;
    }
    if (r == 0) break;
  }
  return true;
}

}  // namespace rodent
