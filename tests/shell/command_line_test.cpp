// The window program's command line.
#include <gtest/gtest.h>

#include <vector>

#include "shell/command_line.h"

using namespace rodent;

namespace {

// Puts the program name before the given words, as main's argv holds it, so each case lists only
// its options; `ok` gets the parse result when asked for, and the command line is returned even
// when refused so its error can be read.
CommandLine Parse(std::vector<const char*> args, bool* ok = nullptr) {
  args.insert(args.begin(), "rodent");
  CommandLine cl;
  const bool parsed = ParseCommandLine(static_cast<int>(args.size()), args.data(), &cl);
  if (ok) *ok = parsed;
  return cl;
}

}  // namespace

// Each row is a command line and what it must set; `autorun` is false unless a row names it, and
// `scenario` is empty when none is given.
TEST(CommandLine, HideAutorunAndTheEmulator) {
  struct Case {
    std::vector<const char*> args;
    bool hide, emulate;
    const char* scenario;
    bool autorun = false;
  } cases[] = {
      {{}, false, false, ""},
      {{"-autorun"}, false, false, "", true},  // hidden only with "start minimised" (the session decides)
      {{"-hide"}, true, false, ""},
      {{"-hide", "-autorun"}, true, false, "", true},
      {{"-autorun", "-hide"}, true, false, "", true},
      {{"--emulate"}, false, true, ""},
      {{"--emulate", "mice.scenario"}, false, true, "mice.scenario"},
      {{"--emulate", "--trace"}, false, true, ""},  // an option is never taken for the scenario
      {{"--emulate", "-hide"}, true, true, ""},
      {{"-platform", "offscreen", "--emulate"}, false, true, ""},  // Qt's own option and its value
  };
  for (const auto& c : cases) {
    bool ok = false;
    const CommandLine cl = Parse(c.args, &ok);
    // A refused row prints how many words it had and the parser's own reason.
    ASSERT_TRUE(ok) << c.args.size() << " arguments: " << cl.error;
    // The first word names the failing row in the message; the empty row prints nothing.
    EXPECT_EQ(cl.hide, c.hide) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(cl.emulate, c.emulate) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(cl.scenario, c.scenario);
    EXPECT_EQ(cl.autorun, c.autorun) << (c.args.empty() ? "" : c.args[0]);
  }
  // The word after `--screenshot` is taken as its file name, here after two other options.
  const CommandLine all = Parse({"--emulate", "--trace", "--screenshot", "shot.png"});
  EXPECT_TRUE(all.trace);
  EXPECT_EQ(all.screenshot, "shot.png");
  EXPECT_TRUE(Parse({"--quit"}).quit);
}

// Each row must be refused, and the reason must match exactly, including bytes outside printable
// text echoed as escapes.
TEST(CommandLine, MistakesAreRefusedWithAReason) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--screenshot"}, "--screenshot needs a file name"},
      {{"--emulate", "--screenshot", ""}, "--screenshot needs a file name, not an empty word"},
      {{"--screenshot", "--emulate"}, "--screenshot needs a file name"},  // an option is no file name
      {{"--emulate", ""}, "--emulate takes a scenario file name, not an empty word"},
      {{"-platform"}, "-platform needs a value"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-HIDE"}, "unknown option -HIDE"},
      {{"--\x1b[2J\xff"}, "unknown option --\\x1B[2J\\xFF"},  // echoed input is escaped
  };
  for (const auto& c : cases) {
    // Starts true, so a row passes only when the parse reports a refusal.
    bool ok = true;
    const CommandLine cl = Parse(c.args, &ok);
    EXPECT_FALSE(ok) << c.error;
    EXPECT_EQ(cl.error, c.error);
  }
}
