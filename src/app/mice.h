#pragma once
// The mice a program talks to: the emulated ones (`--emulate [FILE]`) or the
// machine's hidraw devices, with every report printed when tracing is asked
// for (`--trace` or the environment). Shared by rodent and rodentctl.
#include <memory>
#include <string>

#include "common/clock.h"
#include "emulator/emulator.h"
#include "platform/hid_backend.h"
#include "platform/hid_trace.h"

namespace rodent {

struct Mice {
  std::unique_ptr<Emulator> emulator;
  std::unique_ptr<HidBackend> real;
  std::unique_ptr<TracingHidBackend> trace;
  HidBackend* backend = nullptr;  // what the program uses
  Clock* clock = &SystemClock();
};

// False, with the reason in `error`, when the scenario cannot be loaded.
bool OpenMice(bool emulate, const std::string& scenario, bool trace, const std::string& program_folder, Mice& mice,
              std::string& error);

}  // namespace rodent
