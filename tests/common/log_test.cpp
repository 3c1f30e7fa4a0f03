// The log: the level from RODENT_LOG, and what each level lets through.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/log.h"

namespace rodent {
namespace {

// A null word, meaning the variable is unset, and an unknown word both fall back to kWarn, the
// same as "warn".
TEST(LogTest, LevelsFromTheEnvironmentWord) {
  EXPECT_EQ(ParseLogLevel("debug"), LogLevel::kDebug);
  EXPECT_EQ(ParseLogLevel("info"), LogLevel::kInfo);
  EXPECT_EQ(ParseLogLevel("warn"), LogLevel::kWarn);
  EXPECT_EQ(ParseLogLevel(nullptr), LogLevel::kWarn);
  EXPECT_EQ(ParseLogLevel("loud"), LogLevel::kWarn);
}

TEST(LogTest, OnlyLinesAtOrAboveTheLevelAreWritten) {
  std::vector<std::pair<LogLevel, std::string>> lines;
  // The sink captures lines into the vector. The level and the sink are restored afterwards so
  // that later tests see neither of them.
  SetLogSink([&](LogLevel level, const std::string& text) { lines.emplace_back(level, text); });
  const LogLevel before = CurrentLogLevel();
  SetLogLevel(LogLevel::kWarn);
  LogDebug("d");
  LogInfo("i");
  LogWarn("w");
  SetLogLevel(LogLevel::kDebug);
  LogDebug("d2");
  SetLogLevel(before);
  SetLogSink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, "w");
  // At kWarn only "w" passes; after lowering to kDebug, "d2" is written too, giving exactly two
  // lines.
  EXPECT_EQ(lines[1].first, LogLevel::kDebug);
}

}  // namespace
}  // namespace rodent
