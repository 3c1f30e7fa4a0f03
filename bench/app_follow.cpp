// The cost of profiles that follow the application, where the desktop does not
// tell which window is in front: one look at the running programs (the whole
// of /proc of this user, then the rules), which runs once a second and only
// while some profile names a program. With the front window (X11) there is no
// look at all: the window manager's property change wakes the program.
#include <chrono>
#include <cstdio>

#include "platform/program_list.h"
#include "store/app_rules.h"

using namespace rodent;

int main() {
  const std::vector<ProfileRule> rules = {{2, {"game", "Game.exe"}}, {3, {"editor"}}};
  const int rounds = 200;
  std::size_t processes = 0;
  int matched = 0;
  ProgramLister lister;
  lister.List();  // the first look reads every process
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    const std::vector<RunningProgram> running = lister.List();
    processes = running.size();
    matched += MatchRunning(rules, running).program.empty() ? 0 : 1;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / rounds;
  std::printf("app follow: one look at %zu running programs and 2 rules takes %.3f ms; once a second that is "
              "%.2f%% of one core, 1 wake-up/s; with no rule, 0 wake-ups/s\n",
              processes, ms, ms / 10.0);
  std::printf("RESULT program_look_ms=%.3f programs=%zu matched=%d looks_per_s_with_rules=1 looks_per_s_without_rules=0\n",
              ms, processes, matched);
  return 0;
}
