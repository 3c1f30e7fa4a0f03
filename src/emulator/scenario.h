#pragma once
// Scenario files choose the emulated mice and how they are connected. Plain
// text, one mouse per line; '#' starts a comment; words are separated by
// blanks:
//
//   mouse <device code> [cable] [receiver] [off] [upgrade] [answer-unlinked]
//         [battery=<level>[/<status>]] [latency=<ms>]
//
//   <device code>    a built-in model: RPW1 (Rodent Pro Wireless, cable and
//                    receiver, lighting) or RS8K (Rodent Swift 8K, cable only,
//                    up to 8000 Hz)
//   cable, receiver  the connections that are plugged in (both may be given;
//                    neither means cable)
//   off              the mouse is switched off (its receiver has no link)
//   upgrade          the boot loader interface is present from the start
//   answer-unlinked  the receiver answers the identity query with status 0
//                    while its mouse is off (byte 14 = 0)
//   battery=80/1     battery level 80, status 1 (decimal)
//   latency=2        every report takes 2 ms to arrive
//
// Example (the default):
//   mouse RPW1 receiver
//   mouse RS8K cable
#include <string>
#include <string_view>
#include <vector>

#include "emulator/mouse_model.h"

namespace rodent {

struct ScenarioMouse {
  MouseModel model;
  bool cable = true;
  bool receiver = false;
  bool mouse_on = true;
  bool upgrade_mode = false;
  bool identity_when_unlinked = false;
  int battery_level = 100;
  int battery_status = 0;
  int latency_ms = 0;
};

// A scenario file is small: larger files are refused before they are read,
// and a file may attach no more than kMaxScenarioMice mice.
inline constexpr size_t kMaxScenarioBytes = 1u << 20;
inline constexpr size_t kMaxScenarioMice = 32;

// False with "line N: ..." in `error` on the first wrong line. Words of the
// file that the message repeats have their control and binary bytes escaped.
bool ParseScenario(std::string_view text, std::vector<ScenarioMouse>* mice, std::string* error);

}  // namespace rodent
