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
  // Something to tell that does not stop the program (a damaged state file of
  // the emulated mice); empty when all is well.
  std::string note;
};

// The folder of the emulated mice's state files: "<StateFolder(product)>emulator/".
std::string EmulatorStateFolder(const std::string& product);
// The state file of a scenario in `folder`: "default.state" for the built-in
// (or shipped) default; for a scenario file, its name and a hash of its
// absolute path ("two-mice-3f9a0c1d2b4e5f60.state"), so that each scenario
// file keeps mice of its own.
std::string EmulatorStatePath(const std::string& folder, const std::string& scenario);

// False, with the reason in `error`, when the scenario cannot be loaded.
// `state_folder`: where the emulated mice keep their settings between
// programs (EmulatorStateFolder); empty: they live as long as this process.
bool OpenMice(bool emulate, const std::string& scenario, bool trace, const std::string& program_folder,
              const std::string& state_folder, Mice& mice, std::string& error);

}  // namespace rodent
