#pragma once
// rodentctl's macro commands, on the selected mouse's settings file (macros
// are shared by all profiles of a model):
//   rodentctl macro [--type=N] list                id, play mode, event count, name
//   rodentctl macro [--type=N] show ID             the events, one line each
//   rodentctl macro [--type=N] import FILE         either exchange layout; prints the new ids
//   rodentctl macro [--type=N] export ID FILE
//   rodentctl macro [--type=N] export-all FILE
//   rodentctl macro [--type=N] delete ID           refused while a button plays the macro
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "store/records.h"

namespace rodent {

int CtlMacro(CtlContext& ctx, const std::vector<std::string>& args);
std::string CtlMacroUsage();
// The command's row for AddCtlCommand.
CtlCommand CtlMacroCommand();

// One event as the macro page lists it: "100 ms", "↓  A", "↑  LB".
std::u16string MacroEventText(const MacroEvent& event);

}  // namespace rodent
