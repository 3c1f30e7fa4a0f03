/*
 * Keeps the log level in an atomic and the optional test sink behind a mutex; Log drops lines
 * below the level, then writes each line to the sink or to standard error under that lock.
 */
#include "common/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rodent {
namespace {

// -1 means RODENT_LOG has not been read yet; CurrentLogLevel fills it in on first use.
std::atomic<int> g_level{-1};
std::mutex g_mutex;
std::function<void(LogLevel, const std::string&)>& Sink() {
  static std::function<void(LogLevel, const std::string&)> sink;
  return sink;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return "debug";
    case LogLevel::kInfo: return "info";
    case LogLevel::kWarn: return "warn";
  }
  return "warn";
}

}  // namespace

LogLevel ParseLogLevel(const char* text) {
  if (text && std::strcmp(text, "debug") == 0) return LogLevel::kDebug;
  if (text && std::strcmp(text, "info") == 0) return LogLevel::kInfo;
  return LogLevel::kWarn;
}

LogLevel CurrentLogLevel() {
  int level = g_level.load();
  if (level < 0) {
    level = static_cast<int>(ParseLogLevel(std::getenv("RODENT_LOG")));
    g_level.store(level);
  }
  return static_cast<LogLevel>(level);
}

void SetLogLevel(LogLevel level) { g_level.store(static_cast<int>(level)); }

void Log(LogLevel level, const std::string& text) {
  if (static_cast<int>(level) < static_cast<int>(CurrentLogLevel())) return;
  // The sink is called with g_mutex held, so lines never interleave, and a sink must not call Log
  // or SetLogSink itself.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Sink()) {
    Sink()(level, text);
    return;
  }
  std::fprintf(stderr, "rodent: %s: %s\n", LevelName(level), text.c_str());
}

void SetLogSink(std::function<void(LogLevel, const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Sink() = std::move(sink);
}

}  // namespace rodent
