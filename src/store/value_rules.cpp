/*
 * Checks and normalises the values written to the settings store: configuration values by key,
 * button assignments by function family, lighting fields, macro names, play settings and macro
 * events. CheckConfigValue finds the key's rule in kRules, accepts unchanged built-in default text
 * when the context allows it, parses the text strictly (or leniently in clamp mode), then checks
 * it by the rule's kind. Accept turns an accepted number back into decimal text and marks it
 * changed when that differs from the input. Each check returns either a result or a false plus a
 * reason, and writes the reason only when a pointer is given.
 */
#include "store/value_rules.h"

#include <algorithm>
#include <climits>

#include "common/text.h"
#include "protocol/key_codes.h"
#include "protocol/report_rate.h"
#include "store/schema.h"
#include "protocol/sensor_table.h"

namespace rodent {
namespace {

// Each rule's kind picks the branch of CheckConfigValue; only kRange uses both lo and hi, kBits
// uses hi as its mask, and kChoice uses only `choices`.
enum class Kind {
  kRange,     // lo..hi
  kChoice,    // one of `choices`
  kBits,      // a sum of the bits of `hi`
  kDpi,       // a stage value of the sensor
  kDpiIndex,  // 0 .. stage count - 1
  kRate,      // a rate code of the rate class
  kText,      // only the built-in text
};

// The accepted stored values of sleep_light; the second member of each pair in kSleepChoices is
// the entry here at the same position.
constexpr int kSleepStored[] = {6, 12, 30, 36, 60, 120, 180};
constexpr SleepChoice kSleepChoices[] = {{1, 6}, {2, 12}, {5, 30}, {6, 36}, {10, 60}, {20, 120}, {30, 180}};

struct Rule {
  const char16_t* key;
  Kind kind;
  int lo = 0;
  int hi = 0;
  std::span<const int> choices = {};
};

// Keys are compared exactly, case included; FindRule returns the first match.
constexpr Rule kRules[] = {
    {u"version", Kind::kText},
    {u"lightmode", Kind::kRange, 0, 5},
    {u"sleep_light", Kind::kChoice, 0, 0, kSleepStored},
    {u"move_wakeup", Kind::kRange, 0, 1},
    {u"move_closelight", Kind::kRange, 0, 1},
    {u"report_rate", Kind::kRate},
    {u"report_rate_wireless", Kind::kRate},
    {u"report_count", Kind::kRange, 0, 255},
    {u"report_flag", Kind::kRange, 0, 255},
    {u"button_respondtime", Kind::kRange, kMinResponseTime, kMaxResponseTime},
    {u"sensor_flag", Kind::kBits, 0, kSensorFlagBits},
    {u"liftoff_height", Kind::kRange, 1, 2},
    {u"scroll_flag", Kind::kRange, 0, 1},
    {u"e-sports_flag", Kind::kRange, 0, 1},
    {u"leftbtn_lock", Kind::kRange, 0, 1},
    {u"dpi_flag", Kind::kRange, kMinDpiStages, kMaxDpiStages},
    {u"dpi_index", Kind::kDpiIndex},
    {u"dpi_count", Kind::kRange, kMinDpiStages, kMaxDpiStages},
    {u"dpi_group0_value", Kind::kDpi},
    {u"dpi_group1_value", Kind::kDpi},
    {u"dpi_group2_value", Kind::kDpi},
    {u"dpi_group3_value", Kind::kDpi},
    {u"dpi_group4_value", Kind::kDpi},
    {u"dpi_group5_value", Kind::kDpi},
    {u"dpi_group6_value", Kind::kDpi},
    {u"dpi_group7_value", Kind::kDpi},
    {u"dpi_group0_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group1_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group2_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group3_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group4_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group5_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group6_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group7_rgb", Kind::kRange, 0, kMaxColour},
    {u"dpi_group8_rgb", Kind::kRange, 0, kMaxColour},
    {u"mouse_speed", Kind::kRange, 1, 20},
    {u"mouse_sensitivity", Kind::kRange, 0, 1},
    {u"wheel_scrollflag", Kind::kRange, 0, 1},
    {u"wheel_scrolllines", Kind::kRange, 1, 100},
    {u"doubleclick_time", Kind::kRange, 0, 5000},
};
// The count matches the 40 default configuration rows that InsertProfile writes for a new profile.
static_assert(std::size(kRules) == 40, "one rule per configuration key");

const Rule* FindRule(std::u16string_view key) {
  for (const Rule& r : kRules) {
    if (key == r.key) return &r;
  }
  return nullptr;
}

// Converts each row's key from UTF-8 for every comparison; null when the key has no built-in row.
const char* BuiltinDefault(std::u16string_view key) {
  for (const DefaultConfigRow& row : DefaultConfigRows()) {
    if (key == FromUtf8(row.key)) return row.value;
  }
  return nullptr;
}

// A stage value accepted by the sensor's typed-value rules.
bool DpiAccepted(int sensor, int dpi) { return ValidateTypedDpi(sensor, dpi) == dpi; }

// Any sensor of the table (codes are one byte), or the row of unknown codes.
bool DpiAcceptedByAnySensor(int dpi) {
  // Code -1 asks for the row of unknown codes.
  if (DpiAccepted(-1, dpi)) return true;
  for (int code = 0; code <= 0xFF; ++code) {
    // A code counts as in the table only when SensorByCode returns a row carrying that same code;
    // the others are skipped.
    if (SensorByCode(code).code == code && DpiAccepted(code, dpi)) return true;
  }
  return false;
}

bool RateCodeAccepted(int rate_class, int code) {
  // Rate class 0 accepts any code of the full rate list; other classes defer to RateAllowed.
  if (rate_class == 0) {
    for (const ReportRate& r : AllReportRates()) {
      if (r.code == code) return true;
    }
    return false;
  }
  return RateAllowed(rate_class, code);
}

std::string RangeText(int lo, int hi) { return std::to_string(lo) + ".." + std::to_string(hi); }

// Example: "007" for a 0..255 range is stored as "7", changed, reason "stored as 7"; a clamped
// "300" becomes "255" the same way.
ValueCheck Accept(std::u16string_view text, long long value) {
  ValueCheck c;
  c.accepted = true;
  c.value = ToU16(value);
  c.changed = c.value != text;
  if (c.changed) c.reason = "stored as " + ToUtf8(c.value);
  return c;
}

// Only the reason is set; the other fields keep ValueCheck's defaults.
ValueCheck Refuse(std::string reason) {
  ValueCheck c;
  c.reason = std::move(reason);
  return c;
}

}  // namespace

// Accepts an optional leading minus and then one to ten digits, nothing else: no plus sign, spaces
// or empty digits. "-" and "" fail, and "2147483648" passes the length test but fails the INT_MAX
// test.
std::optional<int> StrictDecimal(std::u16string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) i = 1;
  // Ten digits at most keep v below 10^10, so the long long cannot overflow before the range test.
  if (i == text.size() || text.size() - i > 10) return std::nullopt;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    v = v * 10 + (text[i] - u'0');
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

std::span<const SleepChoice> SleepChoices() { return kSleepChoices; }

bool IsConfigKey(std::u16string_view key) { return FindRule(key) != nullptr; }

ValueCheck CheckConfigValue(std::u16string_view key, std::u16string_view text, const ValueContext& context,
                            RuleMode mode) {
  const Rule* rule = FindRule(key);
  if (!rule) return Refuse("not a configuration key");
  const char* builtin = BuiltinDefault(key);
  const bool mouse_bound = rule->kind == Kind::kDpi || rule->kind == Kind::kDpiIndex;
  // The built-in default text is accepted as it stands, even for the fixed "version" key; DPI
  // values and the DPI index are excluded because their valid values depend on the mouse.
  if (context.allow_builtin_defaults && builtin && !mouse_bound && text == FromUtf8(builtin)) {
    ValueCheck c;
    c.accepted = true;
    c.value = std::u16string(text);
    return c;
  }
  if (rule->kind == Kind::kText) return Refuse("is fixed");

  const std::optional<int> strict = StrictDecimal(text);
  const bool clamp = mode == RuleMode::kClamp;
  // In clamp mode a text that is not a strict number still goes on, read by ParseDecimal.
  if (!strict && !clamp) return Refuse("is not a whole number");
  // The pages read a typed text's leading integer; none counts as 0.
  const long long number = strict ? *strict : ParseDecimal(text);

  // The stage count is clamped first, so a bad dpi_count in the context still gives dpi_index a
  // valid range: with count 4 it is 0..3, and "5" in clamp mode becomes "3".
  const int count = std::clamp(context.dpi_count, kMinDpiStages, kMaxDpiStages);
  switch (rule->kind) {
    case Kind::kRange:
    case Kind::kDpiIndex: {
      const int lo = rule->kind == Kind::kDpiIndex ? 0 : rule->lo;
      const int hi = rule->kind == Kind::kDpiIndex ? count - 1 : rule->hi;
      if (number >= lo && number <= hi) return Accept(text, number);
      if (clamp) return Accept(text, std::clamp<long long>(number, lo, hi));
      return Refuse("is outside " + RangeText(lo, hi));
    }
    case Kind::kDpi: {
      if (clamp) {
        // In clamp mode a DPI value is replaced by whatever ValidateTypedDpi returns for it with
        // the context's sensor.
        return Accept(text, ValidateTypedDpi(context.sensor_code, number));
      }
      // Here the mode is strict, so *strict holds a value. A negative sensor code accepts any
      // value some sensor of the table, or the unknown-code row, accepts.
      const bool ok = context.sensor_code < 0 ? DpiAcceptedByAnySensor(*strict)
                                              : DpiAccepted(context.sensor_code, *strict);
      if (ok) return Accept(text, number);
      const SensorInfo& sensor = SensorByCode(context.sensor_code);
      return Refuse("is not a DPI value of the sensor (" + RangeText(sensor.typed_lower, sensor.typed_upper) + ")");
    }
    case Kind::kChoice: {
      // Choices, bits and rate codes need a strict number even in clamp mode and are never
      // clamped: sleep_light "30" is accepted, "31" refused.
      if (strict && std::find(rule->choices.begin(), rule->choices.end(), *strict) != rule->choices.end()) {
        return Accept(text, *strict);
      }
      return Refuse("is not one of the offered choices");
    }
    case Kind::kBits:
      // Negative sums and any bit outside the rule's mask are refused.
      if (strict && *strict >= 0 && (*strict & ~rule->hi) == 0) return Accept(text, *strict);
      return Refuse("is not a sum of 4, 8 and 16");
    case Kind::kRate:
      if (strict && RateCodeAccepted(context.rate_class, *strict)) return Accept(text, *strict);
      return Refuse("is not a report rate code of this mouse");
    case Kind::kText:
      break;
  }
  return Refuse("is fixed");
}

// Each family gives the range of the first and second values; the third value must be 0 in every
// family. Example: a keyboard function takes value 0..255 and second value 0..15.
bool CheckKeyFunction(int macro_type, int macro_value, int macro_value2, int macro_value3,
                      std::string* reason) {
  struct Family {
    int type, lo, hi, lo2, hi2;
  };
  static constexpr Family kFamilies[] = {
      {kKeyMouseButton, 1, 10, 0, 0}, {kKeyKeyboard, 0, 255, 0, 15}, {kKeyMultimedia, 1, 8, 0, 0},
      {kKeyMacro, 1, INT_MAX, 0, 0},  {kKeyDpi, 1, 3, 0, 0},        {kKeySpecial, 1, 6, 0, 0},
      {kKeyTwoValue, 5, 255, 0, 255}, {kKeyShortcut, 1, 11, 0, 0},  {kKeyDisabled, 1, 1, 0, 0},
  };
  // Writes the reason only when the caller passed somewhere to put it.
  auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  const Family* family = nullptr;
  for (const Family& f : kFamilies) {
    if (f.type == macro_type) family = &f;
  }
  if (!family) return fail("function family " + std::to_string(macro_type) + " does not exist");
  if (macro_value < family->lo || macro_value > family->hi) {
    return fail("value " + std::to_string(macro_value) + " is outside " + RangeText(family->lo, family->hi));
  }
  if (macro_value2 < family->lo2 || macro_value2 > family->hi2) {
    return fail("second value " + std::to_string(macro_value2) + " is outside " +
                RangeText(family->lo2, family->hi2));
  }
  if (macro_value3 != 0) return fail("third value must be 0");
  return true;
}

// Layer and button code are checked before the function, so their reasons win when several things
// are wrong.
bool CheckKeyAssignment(const KeyAssignment& assignment, std::string* reason) {
  if (assignment.fn_layer != 0) {
    if (reason) *reason = "layer must be 0";
    return false;
  }
  if (assignment.key_code < 0 || assignment.key_code > kMaxKeyCode) {
    if (reason) *reason = "button code " + std::to_string(assignment.key_code) + " is outside 0..255";
    return false;
  }
  return CheckKeyFunction(assignment.macro_type, assignment.macro_value, assignment.macro_value2,
                          assignment.macro_value3, reason);
}

// The primary button is never assignable; an empty button_codes list allows every other code in
// 0..kMaxKeyCode.
bool ValueContext::AssignableButton(int key_code) const {
  if (IsPrimaryButton(key_code) || key_code < 0 || key_code > kMaxKeyCode) return false;
  return button_codes.empty() || std::find(button_codes.begin(), button_codes.end(), key_code) != button_codes.end();
}

// Matches only a mouse-button function with value 1 and both other values 0.
bool IsPrimaryClick(const KeyAssignment& a) {
  return a.macro_type == kKeyMouseButton && a.macro_value == 1 && a.macro_value2 == 0 && a.macro_value3 == 0;
}

// A field outside the switch's cases yields false.
bool LightValueValid(LightField field, long long value) {
  switch (field) {
    case LightField::kMode: return value >= 0 && value <= 5;
    case LightField::kBrightness:
    case LightField::kSpeed: return value >= 0 && value <= 4;
    case LightField::kDirection:
    case LightField::kColorful:
    case LightField::kColorIndex: return value >= 0 && value <= 255;
    case LightField::kColour: return value >= 0 && value <= kMaxColour;
  }
  return false;
}

// Checks the six scalar fields in this order and then each colour; the first failure is reported,
// by its value and not by its field.
bool CheckLightSetting(const LightSetting& light, std::string* reason) {
  const std::pair<LightField, int> fields[] = {
      {LightField::kMode, light.mode},           {LightField::kBrightness, light.brightness},
      {LightField::kSpeed, light.speed},         {LightField::kDirection, light.direction},
      {LightField::kColorful, light.colorful},   {LightField::kColorIndex, light.colorindex},
  };
  for (const auto& [field, value] : fields) {
    if (!LightValueValid(field, value)) {
      if (reason) *reason = "lighting value " + std::to_string(value) + " is out of range";
      return false;
    }
  }
  for (int colour : light.color_value) {
    if (!LightValueValid(LightField::kColour, colour)) {
      if (reason) *reason = "colour " + std::to_string(colour) + " is out of range";
      return false;
    }
  }
  return true;
}

// Bits must equal one entry exactly; any other value gives an empty name, which CheckMacroEvent
// refuses.
std::u16string MacroButtonName(int bits) {
  for (const MacroButton& b : kMacroButtons) {
    if (b.bits == bits) return b.name;
  }
  return {};
}

// Returns the lowest free number: with "Custom 1" and "Custom 3" present it returns "Custom 2".
// The loop ends because a finite list cannot hold every number.
std::u16string NewMacroName(std::span<const MacroRecord> existing) {
  for (int n = 1;; ++n) {
    const std::u16string name = u"Custom " + ToU16(n);
    if (std::none_of(existing.begin(), existing.end(), [&](const MacroRecord& m) { return m.name == name; })) {
      return name;
    }
  }
}

int ClampEditedDelay(long long ms) {
  return static_cast<int>(std::clamp<long long>(ms, kMinEditedDelay, kMaxEditedDelay));
}

int ClampPlayTimes(long long count) {
  return static_cast<int>(std::clamp<long long>(count, kMinPlayTimes, kMaxPlayTimes));
}

// An empty result means the name is fine. Control and bidirectional characters are reported before
// length, because length is tested only after the whole name was scanned.
std::string MacroNameProblem(std::u16string_view name) {
  if (name.empty()) return "the name is empty";
  size_t characters = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // A surrogate pair is one character.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) ++i;
    ++characters;
    if (IsControlCharacter(c)) return "the name holds control characters";
    if (IsBidiControl(c)) return "the name holds bidirectional formatting characters";
  }
  if (characters > kMaxMacroNameLength) return "the name is longer than " + std::to_string(kMaxMacroNameLength) + " characters";
  return {};
}

bool MacroPlayTypeValid(int play_type) {
  return std::find(std::begin(kMacroPlayTypes), std::end(kMacroPlayTypes), play_type) != std::end(kMacroPlayTypes);
}

bool MacroPlayTimesValid(int play_times) { return play_times >= kMinPlayTimes && play_times <= kMaxPlayTimes; }

bool MacroDelayTypeValid(int delay_type) { return delay_type >= 0 && delay_type < kMacroDelayTypes; }

// A fixed delay type needs at least kMinEditedDelay; the other types also allow 0.
bool MacroDelayTimeValid(int delay_type, int delay_time) {
  const int lowest = delay_type == kFixedDelayType ? kMinEditedDelay : 0;
  return delay_time >= lowest && delay_time <= kMaxEditedDelay;
}

bool CheckMacroEvent(int type, int value, std::string* reason) {
  auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  switch (type) {
    case 1:  // delay
      // The upper bound is kMaxRecordedDelay, not the edited maximum, so recorded delays above the
      // edited limit stay valid.
      if (value >= kMinEditedDelay && value <= kMaxRecordedDelay) return true;
      return fail("delay " + std::to_string(value) + " ms is outside " + RangeText(kMinEditedDelay, kMaxRecordedDelay));
    case 2:  // key down
    case 3:  // key up
      // Key codes must lie in 1..255 and have a name from KeyName.
      if (value > 0 && value <= 255 && !KeyName(value).empty()) return true;
      return fail("key code " + std::to_string(value) + " is no key");
    case 4:  // button down
    case 5:  // button up
      if (!MacroButtonName(value).empty()) return true;
      return fail("button " + std::to_string(value) + " is no mouse button");
    default:
      return fail("event type " + std::to_string(type) + " is unknown");
  }
}

}  // namespace rodent
