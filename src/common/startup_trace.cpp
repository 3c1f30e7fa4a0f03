/*
 * Writes timestamped start-up stage lines to standard error, gated by an environment flag that is
 * read only once.
 */
#include "common/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rodent {

bool StartupTraceOn() {
  // Read on the first call only; later changes to RODENT_STARTUP_TRACE are not seen.
  static const bool on = [] {
    const char* v = std::getenv("RODENT_STARTUP_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void StartupMark(const char* stage) {
  if (!StartupTraceOn()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[160];
  const int n = std::snprintf(line, sizeof line, "rodent-startup: %s %lld\n", stage,
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  // snprintf reports the untruncated length; a longer line is cut to the buffer size minus its
  // terminating zero, which loses the newline.
  if (n > 0) {
    // One write, so lines from two threads never mix.
    [[maybe_unused]] const ssize_t w = write(STDERR_FILENO, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
  }
}

void StartupMarkOnce(bool& done, const char* stage) {
  if (done || !StartupTraceOn()) return;
  done = true;
  StartupMark(stage);
}

}  // namespace rodent
