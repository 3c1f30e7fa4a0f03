#pragma once
// A small log on standard error for failures that are handled but must not
// go unseen (a store write that failed, a file that did not load, a mouse that
// did not answer). The level comes from RODENT_LOG: "debug", "info" or "warn"
// (the default); anything else reads as warn. Lines look like
// "rodent: warn: <text>". Any thread; each line is written whole.
#include <functional>
#include <string>

namespace rodent {

enum class LogLevel { kDebug = 0, kInfo = 1, kWarn = 2 };

// The level in effect (read from RODENT_LOG once).
LogLevel CurrentLogLevel();
void SetLogLevel(LogLevel level);
// Parses "debug", "info", "warn"; warn for anything else.
LogLevel ParseLogLevel(const char* text);

void Log(LogLevel level, const std::string& text);
inline void LogDebug(const std::string& text) { Log(LogLevel::kDebug, text); }
inline void LogInfo(const std::string& text) { Log(LogLevel::kInfo, text); }
inline void LogWarn(const std::string& text) { Log(LogLevel::kWarn, text); }

// Tests: every line written goes to `sink` instead of standard error (empty
// function: back to standard error).
void SetLogSink(std::function<void(LogLevel, const std::string&)> sink);

}  // namespace rodent
