#pragma once
// The value rules: for every per-profile setting, the values its page can
// produce, in one place for the pages, rodentctl, the device description
// defaults and the profile exchange import.
//
// Configuration values are decimal text (t_configdata). A value is checked in
// one of two modes:
//  - strict: a value that is not a plain decimal integer ("-"? digits, within
//    int) or that lies outside the key's range is refused; nothing is changed.
//    Used for untrusted input (exchange files, description defaults, rodentctl).
//  - clamp: what the pages do with typed numbers: the text's leading integer
//    (none: 0) is brought into the range (a DPI value by the sensor table).
//    Keys whose values are a set of choices (report rate codes, sleep delays,
//    sensor bits) are still refused when the value is not one of them.
//
// The ranges (see the table in value_rules.cpp):
//   dpi_count, dpi_flag               1..6
//   dpi_index                         0 .. stage count - 1
//   dpi_group0..7_value               the sensor's typed-value rules (step, bounds,
//                                     coarse steps, the steps the mouse holds:
//                                     sensor 0x11 has nothing between 12000 and
//                                     13000); for an unknown sensor, any
//                                     value that some sensor of the table accepts
//   dpi_group0..8_rgb                 colour 0..0xFFFFFF (red in the lowest byte)
//   report_rate, report_rate_wireless the codes of the device's rate class
//                                     (8, 4, 2, 1; plus 16, 32, 64 for class 7);
//                                     all seven for an unknown class
//   liftoff_height                    1..2
//   sensor_flag                       a sum of 4, 8 and 16
//   button_respondtime                4..20
//   sleep_light                       6, 12, 30, 36, 60, 120, 180 (tens of seconds)
//   move_wakeup, move_closelight, scroll_flag, e-sports_flag, leftbtn_lock  0..1
//   lightmode                         0..5
//   report_count, report_flag         0..255
//   mouse_speed 1..20, mouse_sensitivity 0..1, wheel_scrollflag 0..1,
//   wheel_scrolllines 1..100, doubleclick_time 0..5000
//   version                           only its built-in text
// A key's built-in default (the value every new profile starts with, e.g.
// sensor_flag 53, sleep_light 1) is accepted as well when the context allows
// it, except for DPI values and the active stage, which depend on the mouse.
//
// Key functions (t_key_macro_data) and lighting rows (t_light_data) have
// their own checks below.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace rodent {

inline constexpr int kMinDpiStages = 1;
inline constexpr int kMaxDpiStages = 6;
inline constexpr int kMinResponseTime = 4;
inline constexpr int kMaxResponseTime = 20;
inline constexpr int kMaxColour = 0xFFFFFF;
inline constexpr int kSensorFlagBits = 4 | 8 | 16;

// What the rules need to know about the mouse and the profile.
struct ValueContext {
  int sensor_code = -1;  // from the identity; -1 when no mouse was read
  int rate_class = 0;    // 4..7 from the identity; 0 when not known
  int dpi_count = kMaxDpiStages;  // the profile's stage count, for dpi_index
  // Whether a key's built-in default is accepted although outside its range
  // (true for stored profiles, which start with those values; rodentctl and
  // the pages only offer the range itself).
  bool allow_builtin_defaults = true;
  // The model's buttons (their key codes, from its description); empty when
  // not known, and then any code but the first button's is a button.
  std::vector<int> button_codes;

  // Whether the model has a button with `key_code` whose function may change.
  bool AssignableButton(int key_code) const;
};

enum class RuleMode {
  kStrict,  // refuse what lies outside the range
  kClamp,   // bring numbers into the range as the pages do
};

struct ValueCheck {
  bool accepted = false;  // `value` may be stored
  bool changed = false;   // `value` is not the text given (clamped or normalised)
  std::u16string value;   // the decimal text to store
  std::string reason;     // for a refused or changed value: why (English, for logs)
};

// Whether `key` is one of the 40 configuration keys.
bool IsConfigKey(std::u16string_view key);

// Checks (and in clamp mode brings into range) one key's text value.
ValueCheck CheckConfigValue(std::u16string_view key, std::u16string_view text, const ValueContext& context,
                            RuleMode mode = RuleMode::kStrict);

// A plain decimal integer: an optional '-' and 1..10 digits, within int.
// Anything else (blanks, '+', other characters, empty text) gives nothing.
std::optional<int> StrictDecimal(std::u16string_view text);

// The sleep delay list: minutes as offered and the stored value (tens of seconds).
struct SleepChoice {
  int minutes;
  int stored;
};
std::span<const SleepChoice> SleepChoices();

// ---- Key functions ----
// The function families of a button assignment (macro_type).
enum KeyFamily : int {
  kKeyMouseButton = 1,  // macro_value 1..10
  kKeyKeyboard = 2,     // macro_value HID usage 0..255, macro_value2 modifier bits 0..15
  kKeyMultimedia = 3,   // 1..8
  kKeyMacro = 4,        // a macro id (> 0)
  kKeyDpi = 5,          // 1..3
  kKeySpecial = 6,      // 1..6
  kKeyTwoValue = 7,     // macro_value 5..255, macro_value2 0..255
  kKeyShortcut = 8,     // 1..11
  kKeyDisabled = 9,     // macro_value 1
};
inline constexpr int kMaxKeyCode = 255;

// Whether the family and its values are ones the key page can produce
// (macro_value3 is always 0; macro_value2 is 0 outside families 2 and 7).
// Whether a macro id names an existing macro is the caller's check.
bool CheckKeyFunction(int macro_type, int macro_value, int macro_value2, int macro_value3,
                      std::string* reason = nullptr);
// The function plus fn_layer 0 and a key code 0..255.
bool CheckKeyAssignment(const KeyAssignment& assignment, std::string* reason = nullptr);

// The first button (key code 0) keeps its click, so that the mouse can always
// be used: the key page, rodentctl and profile imports give it no function.
inline constexpr int kPrimaryKeyCode = 0;
inline bool IsPrimaryButton(int key_code) { return key_code == kPrimaryKeyCode; }
// The assignment a stored row may give the first button: its click.
bool IsPrimaryClick(const KeyAssignment& assignment);

// ---- Lighting ----
enum class LightField { kMode, kBrightness, kSpeed, kDirection, kColorful, kColorIndex, kColour };
// mode 0..5; brightness and speed 0..4; direction, colorful and colorindex
// are sent to the mouse as one byte each (0..255); colours 0..0xFFFFFF.
bool LightValueValid(LightField field, long long value);
// Every value field of a row (mode, brightness .. color_value7).
bool CheckLightSetting(const LightSetting& light, std::string* reason = nullptr);

// ---- Macros ----
// What the macro page can store: the play modes of its three radio buttons
// (two fixed modes, then a repeat count), a count the mouse keeps in one
// byte, the three delay modes, a fixed delay in the editor's range, and
// events the editor and the recorder make.
inline constexpr int kMacroPlayTypes[] = {1, 2, 0};
inline constexpr int kMinPlayTimes = 1;
inline constexpr int kMaxPlayTimes = 255;
inline constexpr int kMacroDelayTypes = 3;      // 0 none, 1 as recorded, 2 fixed
inline constexpr int kFixedDelayType = 2;
inline constexpr int kMinEditedDelay = 1;
inline constexpr int kMaxEditedDelay = 10000;
inline constexpr int kMaxRecordedDelay = 31000;  // a recorded pause is cut here
inline constexpr int kDefaultFixedDelay = 10;
inline constexpr size_t kMaxMacroNameLength = 64;  // characters

// The mouse buttons an event can press, by their bits.
struct MacroButton {
  const char16_t* name;
  int bits;
};
inline constexpr MacroButton kMacroButtons[] = {
    {u"LB", 1}, {u"RB", 2}, {u"MB", 4}, {u"Forward", 16}, {u"Backward", 8},
};
// The name of button bits; empty when no single button has them.
std::u16string MacroButtonName(int bits);

// The name of a new macro: "Custom N" with the first N that no macro of
// `existing` is named with.
std::u16string NewMacroName(std::span<const MacroRecord> existing);

// A delay typed into the event editor or the fixed-delay box, limited to 1..10000 ms.
int ClampEditedDelay(long long ms);
// A typed repeat count, limited to 1..255.
int ClampPlayTimes(long long count);

// Why `name` cannot name a macro (empty, longer than 64 characters, control
// or bidirectional formatting characters); empty when it can.
std::string MacroNameProblem(std::u16string_view name);
bool MacroPlayTypeValid(int play_type);
bool MacroPlayTimesValid(int play_times);
bool MacroDelayTypeValid(int delay_type);
// The fixed delay: 1..10000 ms for the fixed mode; the other modes keep
// what the box held last (0 for a new macro).
bool MacroDelayTimeValid(int delay_type, int delay_time);
// An event's type and value: a delay of 1..31000 ms, a key down or up of a
// key the program names (protocol/key_codes.h), a button down or up of one
// of kMacroButtons.
bool CheckMacroEvent(int type, int value, std::string* reason = nullptr);

}  // namespace rodent
