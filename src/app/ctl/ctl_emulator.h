#pragma once
// rodentctl emulator: the emulated mice themselves (with or without --emulate;
// --emulate=SCENARIO picks the scenario, the built-in one by default):
//   emulator reset   every emulated mouse back to its factory settings: the
//                    scenario's state file is removed, and the window and any
//                    rodentctl that serve those mice take the factory settings
//                    at their next report; the models' settings files
//                    take the mice's settings again at their next read, as
//                    after a first read
//   emulator path    the scenario's state file
#include <ostream>
#include <string>

#include "app/ctl/ctl_commands.h"

namespace rodent {

// `state_folder`: EmulatorStateFolder of the product; `data_folder`: where
// the models' settings files are.
int RunCtlEmulator(const CtlArgs& args, const std::string& program_folder, const std::string& state_folder,
                   const std::string& data_folder, std::ostream& out, std::ostream& err);

// The lines this command adds to rodentctl's usage.
std::string CtlEmulatorUsage();

}  // namespace rodent
