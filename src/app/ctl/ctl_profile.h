#pragma once
// rodentctl's profile commands, on the selected mouse's settings file:
//   rodentctl profile [--type=N] list              id, shown name, "*" for the active profile
//   rodentctl profile [--type=N] select N          makes N active and sends it to the mouse
//   rodentctl profile [--type=N] rename N NAME
//   rodentctl profile [--type=N] export N FILE
//   rodentctl profile [--type=N] import FILE       into the active profile, then sends it
// An import stores only values the pages could have produced for this mouse
// and prints how many (and which) values it skipped.
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"

namespace rodent {

int CtlProfile(CtlContext& ctx, const std::vector<std::string>& args);
std::string CtlProfileUsage();
// The command's row for AddCtlCommand.
CtlCommand CtlProfileCommand();

}  // namespace rodent
