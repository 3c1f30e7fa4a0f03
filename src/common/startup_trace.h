#pragma once
// Start-up stages on standard error, for the start-up benchmark. Only when
// RODENT_STARTUP_TRACE is set (to anything but "" or "0"); otherwise Mark
// costs one test of a flag read once. A line is
//   rodent-startup: <stage> <nanoseconds of CLOCK_MONOTONIC>
// so a parent that noted the clock before it started the program can tell
// how long each stage took.
namespace rodent {

bool StartupTraceOn();
// Writes the stage's line when the trace is on. Any thread.
void StartupMark(const char* stage);
// The same, the first time it is called with this flag only.
void StartupMarkOnce(bool& done, const char* stage);

}  // namespace rodent
