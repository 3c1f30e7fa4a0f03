/*
 * Turns the program's arguments into a CommandLine, starting from its defaults. Flags set
 * booleans; --emulate takes an optional scenario file, --screenshot a required file name, and a
 * few Qt options are skipped together with their values. Parsing stops at the first unknown option
 * or missing value and records the message in `error`. CommandLineUsage returns the help text.
 */
#include "shell/command_line.h"

#include <cstring>

#include "common/file_read.h"

namespace rodent {

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* out) {
  *out = CommandLine{};
  // Records the message and returns false. The scan stops at the first error, and options read
  // before it stay set.
  auto fail = [out](std::string error) {
    out->error = std::move(error);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    // A null argument is read as empty and then falls through to the unknown-option branch.
    const std::string a = argv[i] ? argv[i] : "";
    if (a == "-hide" || a == "--hide") {
      out->hide = true;
    } else if (a == "--emulate") {
      out->emulate = true;
      // The scenario is optional: the next word is taken only if it does not start with '-', so
      // "--emulate --trace" leaves the scenario empty and reads --trace. An empty word is taken,
      // because its first character is the terminator, and is then rejected.
      if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') {
        out->scenario = argv[++i];
        if (out->scenario.empty()) return fail("--emulate takes a scenario file name, not an empty word");
      }
    } else if (a == "--trace") {
      out->trace = true;
    } else if (a == "--quit") {
      out->quit = true;
    } else if (a == "--version") {
      out->version = true;
    } else if (a == "--help" || a == "-h") {
      out->help = true;
    } else if (a == "--screenshot") {
      // A following option is not taken for the file name.
      if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '-') return fail("--screenshot needs a file name");
      out->screenshot = argv[++i];
      if (out->screenshot.empty()) return fail("--screenshot needs a file name, not an empty word");
    } else if (a == "-autorun" || a == "--autorun") {
      // Written by the autostart entry: with "start minimised" ticked the
      // window starts hidden in the tray.
      out->autorun = true;
    } else if (a == "-platform" || a == "-style" || a == "-qwindowgeometry" || a == "-display") {
      // The value is skipped whatever it is, even if it starts with '-'; "-platform" as the last
      // argument fails.
      if (i + 1 >= argc) return fail(a + " needs a value");
      ++i;  // Qt's own options and their values
    } else {
      // The argument goes through PrintableText before it is put into the message.
      return fail("unknown option " + PrintableText(a));
    }
  }
  // Also true with no arguments, when every field keeps its default.
  return true;
}

std::string CommandLineUsage() {
  return "usage: rodent [-hide] [--emulate [SCENARIO]] [--trace] [--screenshot FILE]\n"
         "       rodent --quit | --version | --help\n"
         "  -hide               start with the window hidden: only the tray icon shows; without a tray,\n"
         "                      Rodent follows programs in the background if a profile names one\n"
         "  --emulate [FILE]    work with the built-in emulated mice (default scenario, or FILE)\n"
         "  --trace             print every report sent to and received from the mice\n"
         "  --screenshot FILE   render the main window to FILE (PNG) after the start-up scan, then exit;\n"
         "                      RODENT_SCREENSHOT_PAGE=home|keys|dpi|macro|light|device|settings|profiles picks the page\n"
         "  --quit              end the running Rodent, also one in the background (status 1: none runs)\n"
         "  --version           print the version\n";
}

}  // namespace rodent
