#pragma once
// In-memory forms of the settings database rows.  A new record has every
// integer 0 and every text empty.
#include <string>

namespace rodent {

// A row of t_profile_data.
struct ProfileRecord {
  int profile = 0;
  std::u16string name;
  std::u16string app;
  int type = 0;
  int status = 0;  // 1 for the active profile
};

// A row of t_key_macro_data: the function assigned to one button of a profile.
struct KeyAssignment {
  int key_id = 0;
  int profile = 0;
  int fn_layer = 0;  // always 0
  int key_code = 0;  // the button
  int layout_value = 0;
  std::u16string layout_desc;
  int macro_type = 0;
  int macro_value = 0;
  int macro_value2 = 0;
  int macro_value3 = 0;
  std::u16string macro_desc;  // text shown for the assignment

  bool operator==(const KeyAssignment&) const = default;
};

// A row of t_macro_data: a macro header, shared by every profile of the file.
struct MacroRecord {
  int macro_id = 0;
  std::u16string name;
  int play_type = 0;
  int play_times = 0;
  int delay_type = 0;
  int delay_time = 0;

  bool operator==(const MacroRecord&) const = default;
};

// A row of t_macrorecord: one event of a macro.
struct MacroEvent {
  int record_id = 0;
  int macro_id = 0;
  int type = 0;
  int record_index = 0;  // position of the event in the macro
  int value = 0;
  int delay_time = 0;  // the event's stamp; pairs a down event with its up event
  std::u16string desc;

  bool operator==(const MacroEvent&) const = default;
};

// A row of t_light_data: one lighting mode of a profile.
struct LightSetting {
  int light_id = 0;
  int profile = 0;
  std::u16string name;
  int mode = 0;
  int brightness = 0;
  int speed = 0;
  int direction = 0;
  int colorful = 0;
  int colorindex = 0;
  int color_value[7] = {};  // color_value1 .. color_value7
  int config_func = 0;
  int reserved = 0;
  int status = 0;  // 1 for the profile's active mode

  bool operator==(const LightSetting&) const = default;
};

}  // namespace rodent
