#pragma once
// The window program's command line.
#include <string>

namespace rodent {

struct CommandLine {
  bool hide = false;        // "-hide" (also "--hide"): start with the window hidden
  bool autorun = false;     // "-autorun": started by the autostart entry at log-in
  bool emulate = false;     // "--emulate [SCENARIO]": the built-in emulated mice
  std::string scenario;     // scenario file; empty for the default scenario
  bool trace = false;       // "--trace": every HID report on standard error
  bool quit = false;        // "--quit": ask the running instance to exit
  bool version = false;     // "--version"
  bool help = false;        // "--help"
  std::string screenshot;   // "--screenshot FILE": render the window after the start-up scan and exit
  std::string error;        // set when parsing failed
};

// Parses argv; false (with `error` set) on an unknown option or a missing
// value. Arguments the program ignores (Qt's own options such as
// "-platform x") are accepted.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out);

std::string CommandLineUsage();

}  // namespace rodent
