/*
 * Checks UTF-8 and UTF-16 conversion across a surrogate pair, the replacement of malformed input
 * by U+FFFD, and lenient decimal parsing.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/text.h"

using namespace rodent;

TEST(Text, Utf8RoundTripKeepsEveryPlane) {
  const std::u16string s = u"a\u00e9\u4e2d\U0001F600z";
  EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
  EXPECT_EQ(ToUtf8(s), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
}

TEST(Text, InvalidInputBecomesReplacementCharacter) {
  EXPECT_EQ(FromUtf8("\xff"), u"\uFFFD");
  EXPECT_EQ(FromUtf8("\xe4\xb8"), u"\uFFFD\uFFFD");   // cut sequence
  EXPECT_EQ(FromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");   // overlong
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

// Leading spaces are skipped, parsing stops at the first non-digit, and a value beyond the range
// clamps to LLONG_MAX.
TEST(Text, DecimalConversionCountsJunkAsZero) {
  struct Case { const char* in; long long out; } cases[] = {
      {"", 0}, {"abc", 0}, {"12", 12}, {" 7x", 7}, {"-3", -3}, {"99999999999999999999", LLONG_MAX}};
  for (auto& c : cases) EXPECT_EQ(ParseDecimal(std::string_view(c.in)), c.out) << c.in;
}
