// The value rules shared by the pages, rodentctl, description defaults and
// profile imports.
#include <gtest/gtest.h>

#include "common/text.h"
#include "common/texts.h"
#include "store/schema.h"
#include "store/value_rules.h"

using namespace rodent;

namespace {

// One check per row: key, typed text and device context, then the mode; accepted and stored are
// the expected outcome, with stored null when the text is refused.
struct Case {
  const char16_t* key;
  const char16_t* text;
  int sensor;      // -1: unknown
  int rate_class;  // 0: unknown
  int dpi_count;
  RuleMode mode;
  bool accepted;
  const char16_t* stored;  // the value to store when accepted
};

// Short names that keep each table row on one line.
constexpr RuleMode S = RuleMode::kStrict;
constexpr RuleMode C = RuleMode::kClamp;

// In strict mode, text out of range is refused; in clamp mode the same text is accepted with an
// allowed value, for example dpi_count 99 with six stages stores 6, and dpi_index 5 with three
// stages stores 2.
const Case kCases[] = {
    // Stage count and active stage.
    {u"dpi_count", u"6", -1, 0, 6, S, true, u"6"},
    {u"dpi_count", u"99", -1, 0, 6, S, false, nullptr},
    {u"dpi_count", u"0", -1, 0, 6, S, false, nullptr},
    {u"dpi_count", u"99", -1, 0, 6, C, true, u"6"},
    {u"dpi_flag", u"7", -1, 0, 6, S, false, nullptr},
    {u"dpi_index", u"2", -1, 0, 3, S, true, u"2"},
    {u"dpi_index", u"3", -1, 0, 3, S, false, nullptr},
    {u"dpi_index", u"-7", -1, 0, 6, S, false, nullptr},
    {u"dpi_index", u"5", -1, 0, 3, C, true, u"2"},
    // Stage values by sensor.
    // Sensor 0x11 holds 12000 for anything up to 13000.
    {u"dpi_group0_value", u"12000", 0x11, 0, 6, S, true, u"12000"},
    {u"dpi_group0_value", u"13000", 0x11, 0, 6, S, true, u"13000"},
    {u"dpi_group0_value", u"12300", 0x11, 0, 6, S, false, nullptr},
    {u"dpi_group0_value", u"12345", 0x11, 0, 6, S, false, nullptr},
    {u"dpi_group0_value", u"12345", 0x11, 0, 6, C, true, u"12000"},
    {u"dpi_group0_value", u"30000", 0x11, 0, 6, C, true, u"24000"},
    {u"dpi_group2_value", u"4500", 0x04, 0, 6, S, true, u"4500"},
    {u"dpi_group2_value", u"4300", 0x04, 0, 6, S, false, nullptr},
    {u"dpi_group2_value", u"26000", 0x04, 0, 6, S, false, nullptr},
    {u"dpi_group5_value", u"26000", 0x04, 0, 6, S, false, nullptr},  // no default exception for DPI
    {u"dpi_group1_value", u"150", 0x26, 0, 6, C, true, u"200"},
    {u"dpi_group1_value", u"abc", -1, 0, 6, C, true, u"50"},
    {u"dpi_group1_value", u"-800", -1, 0, 6, S, false, nullptr},
    {u"dpi_group1_value", u"32000", -1, 0, 6, S, true, u"32000"},  // some sensor takes it
    {u"dpi_group1_value", u"32050", -1, 0, 6, S, false, nullptr},
    {u"dpi_group1_value", u"425", -1, 0, 6, S, false, nullptr},
    // Colours.
    {u"dpi_group0_rgb", u"16777215", -1, 0, 6, S, true, u"16777215"},
    {u"dpi_group0_rgb", u"16777216", -1, 0, 6, S, false, nullptr},
    {u"dpi_group0_rgb", u"-1", -1, 0, 6, S, false, nullptr},
    // Report rate codes by rate class.
    {u"report_rate", u"1", -1, 4, 6, S, true, u"1"},
    {u"report_rate", u"64", -1, 4, 6, S, false, nullptr},
    {u"report_rate", u"64", -1, 7, 6, S, true, u"64"},
    {u"report_rate", u"64", -1, 0, 6, S, true, u"64"},
    {u"report_rate", u"99", -1, 0, 6, S, false, nullptr},
    {u"report_rate", u"3", -1, 7, 6, C, false, nullptr},  // choices are never clamped
    {u"report_rate_wireless", u"16", -1, 6, 6, S, false, nullptr},
    // Lift-off, sensor bits, response time, sleep, switches.
    {u"liftoff_height", u"2", -1, 0, 6, S, true, u"2"},
    {u"liftoff_height", u"-4", -1, 0, 6, S, false, nullptr},
    {u"sensor_flag", u"28", -1, 0, 6, S, true, u"28"},
    {u"sensor_flag", u"3", -1, 0, 6, S, false, nullptr},
    {u"sensor_flag", u"53", -1, 0, 6, S, true, u"53"},  // the built-in default
    {u"button_respondtime", u"25", -1, 0, 6, S, false, nullptr},
    {u"button_respondtime", u"25", -1, 0, 6, C, true, u"20"},
    {u"button_respondtime", u"2", -1, 0, 6, C, true, u"4"},
    {u"sleep_light", u"36", -1, 0, 6, S, true, u"36"},
    {u"sleep_light", u"37", -1, 0, 6, S, false, nullptr},
    {u"sleep_light", u"1", -1, 0, 6, S, true, u"1"},  // the built-in default
    {u"move_wakeup", u"2", -1, 0, 6, S, false, nullptr},
    {u"e-sports_flag", u"1", -1, 0, 6, S, true, u"1"},
    {u"lightmode", u"6", -1, 0, 6, S, false, nullptr},
    // Text that is not a plain whole number.
    {u"liftoff_height", u" 1", -1, 0, 6, S, false, nullptr},
    {u"liftoff_height", u"+1", -1, 0, 6, S, false, nullptr},
    {u"liftoff_height", u"1.0", -1, 0, 6, S, false, nullptr},
    {u"liftoff_height", u"", -1, 0, 6, S, false, nullptr},
    {u"liftoff_height", u"99999999999999999999", -1, 0, 6, S, false, nullptr},
    {u"liftoff_height", u"01", -1, 0, 6, S, true, u"1"},
    // Keys.
    {u"version", u"1.0.1", -1, 0, 6, S, true, u"1.0.1"},
    {u"version", u"2", -1, 0, 6, S, false, nullptr},
    {u"no_such_key", u"1", -1, 0, 6, S, false, nullptr},
};

// Every row is run through CheckConfigValue with its own context; accepted rows must store exactly
// stored, and refused rows must give a reason.
TEST(ValueRules, ConfigValuesFollowTheirPageRanges) {
  for (const Case& c : kCases) {
    ValueContext context;
    context.sensor_code = c.sensor;
    context.rate_class = c.rate_class;
    context.dpi_count = c.dpi_count;
    const ValueCheck check = CheckConfigValue(c.key, c.text, context, c.mode);
    // Labels any failure with the key, the text and the checker's reason, since all rows share one
    // test.
    SCOPED_TRACE(ToUtf8(c.key) + " = \"" + ToUtf8(c.text) + "\" " + check.reason);
    EXPECT_EQ(check.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(ToUtf8(check.value), ToUtf8(c.stored));
      // changed compares the typed text with the stored one: "6" stored as "6" is unchanged, "01"
      // stored as "1" is changed.
      EXPECT_EQ(check.changed, std::u16string(c.text) != c.stored);
    } else {
      EXPECT_FALSE(check.reason.empty());
    }
  }
}

// A default ValueContext stands for an unknown mouse; every default row's key must be a config
// key, and its value must pass this check.
TEST(ValueRules, EveryKeyHasARuleAndNewProfilesPassThem) {
  ValueContext context;  // unknown mouse
  for (const DefaultConfigRow& row : DefaultConfigRows()) {
    const std::u16string key = FromUtf8(row.key);
    EXPECT_TRUE(IsConfigKey(key)) << row.key;
    const ValueCheck check = CheckConfigValue(key, FromUtf8(row.value), context);
    // The one default value the rules refuse.
    if (key == u"dpi_group7_value") {
      EXPECT_FALSE(check.accepted) << "stage 8 is 0, which no sensor offers";
    } else {
      EXPECT_TRUE(check.accepted) << row.key << ": " << check.reason;
    }
  }
}

// With built-in defaults disallowed, 53 and 1 are refused although the table accepts them, while
// an ordinary in-range value such as 180 still passes.
TEST(ValueRules, BuiltInDefaultsOnlyWhenAllowed) {
  ValueContext context;
  context.allow_builtin_defaults = false;
  EXPECT_FALSE(CheckConfigValue(u"sensor_flag", u"53", context).accepted);
  EXPECT_FALSE(CheckConfigValue(u"sleep_light", u"1", context).accepted);
  EXPECT_TRUE(CheckConfigValue(u"sleep_light", u"180", context).accepted);
}

TEST(ValueRules, KeyFunctionsByFamily) {
  struct KeyCase {
    int type, value, value2, value3;
    bool ok;
  };
  // Each row is type, value, value2, value3 and the expected result; for example, type 1 takes
  // values 1 to 10 only with value2 0, types 0 and 10 are refused for value 1, and a nonzero
  // value3 makes an otherwise good type 1 row fail.
  const KeyCase cases[] = {
      {1, 1, 0, 0, true},    {1, 10, 0, 0, true},  {1, 11, 0, 0, false}, {1, 0, 0, 0, false},
      {1, 1, 4, 0, false},   {2, 4, 0x0F, 0, true}, {2, 256, 0, 0, false}, {2, 4, 16, 0, false},
      {3, 8, 0, 0, true},    {3, 9, 0, 0, false},  {4, 12, 0, 0, true},  {4, -1, 0, 0, false},
      {5, 3, 0, 0, true},    {5, 4, 0, 0, false},  {6, 6, 0, 0, true},   {6, 7, 0, 0, false},
      {7, 5, 255, 0, true},  {7, 4, 0, 0, false},  {7, 5, 256, 0, false}, {8, 11, 0, 0, true},
      {8, 12, 0, 0, false},  {9, 1, 0, 0, true},   {9, 2, 0, 0, false},  {0, 1, 0, 0, false},
      {10, 1, 0, 0, false},  {1, 1, 0, 1, false},
  };
  for (const KeyCase& c : cases) {
    std::string reason;
    EXPECT_EQ(CheckKeyFunction(c.type, c.value, c.value2, c.value3, &reason), c.ok)
        << c.type << "/" << c.value << "/" << c.value2 << "/" << c.value3 << " " << reason;
  }
  // The same key function is refused with key_code 256 and accepted with 7, and the nonzero
  // fn_layer then makes it fail again.
  KeyAssignment a;
  a.macro_type = 1;
  a.macro_value = 1;
  a.key_code = 256;
  EXPECT_FALSE(CheckKeyAssignment(a));
  a.key_code = 7;
  EXPECT_TRUE(CheckKeyAssignment(a));
  a.fn_layer = 1;
  EXPECT_FALSE(CheckKeyAssignment(a));
}

TEST(ValueRules, LightingValues) {
  LightSetting l;
  l.mode = 5;
  l.brightness = 4;
  l.speed = 4;
  l.colorful = 1;
  l.color_value[6] = 0xFFFFFF;
  EXPECT_TRUE(CheckLightSetting(l));
  // The loop goes over four int fields by pointer to member; each must refuse both 300 and -1,
  // while the other fields keep l's passing values.
  for (int LightSetting::*field : {&LightSetting::mode, &LightSetting::brightness, &LightSetting::speed,
                                   &LightSetting::direction}) {
    LightSetting bad = l;
    bad.*field = 300;
    EXPECT_FALSE(CheckLightSetting(bad));
    bad.*field = -1;
    EXPECT_FALSE(CheckLightSetting(bad));
  }
  LightSetting bad = l;
  bad.color_value[3] = 0x1000000;
  EXPECT_FALSE(CheckLightSetting(bad));
}

TEST(ValueRules, StrictDecimal) {
  EXPECT_EQ(StrictDecimal(u"2147483647"), 2147483647);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
  EXPECT_EQ(StrictDecimal(u"-2147483648"), -2147483647 - 1);
  // One past the largest int is refused instead of wrapping.
  EXPECT_FALSE(StrictDecimal(u"2147483648"));
  EXPECT_FALSE(StrictDecimal(u"-"));
  EXPECT_FALSE(StrictDecimal(u"1e3"));
  EXPECT_FALSE(StrictDecimal(u"12 "));
}

TEST(ValueRules, DefaultProfileNamesNeverLackTheWord) {
  // With no text source the word falls back to "Profile".
  SetTextSource(nullptr);
  EXPECT_EQ(ToUtf8(DefaultProfileName(3)), "Profile 3");
  struct Chinese : TextSource {
    std::u16string Text(int id) override { return id == 61 ? u"配置" : u""; }
  } chinese;
  SetTextSource(&chinese);
  // The source's text 61 replaces the word; it is reset afterwards so no later test inherits it.
  EXPECT_EQ(ToUtf8(DefaultProfileName(1)), "配置 1");
  SetTextSource(nullptr);
}

}  // namespace
