#pragma once
// rodentctl's `show` and `set`: the selected mouse's settings as read, and
// changes to them. Both run the window's own device worker: the start-up scan
// and read (task 1) copy the mouse's settings into the model's settings file,
// exactly as the window does on its first read; `set` then stores the new value
// in the current profile as the page handlers do and queues the same write task.
//
//   rodentctl show [--type=N]
//   rodentctl set [--type=N] SETTING VALUE [SETTING VALUE ...]
//     rate HZ                     125, 250, 500, 1000 (2000, 4000, 8000 when offered)
//     dpi V[:#RRGGBB][,V...]      1 to 6 stages, each within the sensor's range
//     stage N                     the active stage, 1 .. number of stages
//     liftoff 1|2                 lift-off distance in mm
//     sensor N                    sensor options: a sum of 4, 8 and 16
//     sleep MIN                   1, 2, 5, 6, 10, 20 or 30 minutes
//     wake on|off, lights-off on|off
//     response N                  button response time, 4 .. 20
// Every value is checked before anything is stored; a refused value gives one
// line on standard error and exit status 2, and nothing is written.
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"

namespace rodent {

int CtlShow(CtlContext& ctx, const std::vector<std::string>& args);
int CtlSet(CtlContext& ctx, const std::vector<std::string>& args);
std::string CtlShowUsage();
std::string CtlSetUsage();

}  // namespace rodent
