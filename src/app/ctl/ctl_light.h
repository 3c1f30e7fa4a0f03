#pragma once
// rodentctl's lighting command, on the current profile of the selected mouse:
//   rodentctl light [--type=N]                     the active mode, brightness, speed, colours
//   rodentctl light [--type=N] set MODE [brightness=0..4] [speed=0..4]
//                                  [colour=#RRGGBB] [colours=#RRGGBB,...]
//   rodentctl light [--type=N] reset               the lighting of profiles 1..5 back to its defaults
// MODE is off, flow, breathing, steady, neon or wave. A value the mode has no
// control for on the lighting page is refused (exit 2) before anything is
// stored, as is a model without lighting.
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"

namespace rodent {

int CtlLight(CtlContext& ctx, const std::vector<std::string>& args);
std::string CtlLightUsage();

}  // namespace rodent
