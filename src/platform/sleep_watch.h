#pragma once
// Suspend and resume, from logind's PrepareForSleep signal on the system bus.
// No thread: the UI loop watches fd() and calls Process().
#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace rodent {

class SleepWatch {
 public:
  // true: the machine is about to sleep; false: it has woken up.
  using Callback = std::function<void(bool sleeping)>;
  explicit SleepWatch(Callback callback);
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  // Connects to the system bus and asks for the signal; false (and why) when
  // there is no system bus (a container, a machine without logind).
  bool Start(std::string& why);
  int fd() const;
  // Handles what arrived; never blocks. False once the bus has gone (stop
  // watching fd() then).
  bool Process();
  // Delivers a signal's value to the callback (the bus's handler calls it).
  void Deliver(bool sleeping) {
    if (callback_) callback_(sleeping);
  }

 private:
  Callback callback_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
};

}  // namespace rodent
