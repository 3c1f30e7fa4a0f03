#pragma once
// The lighting modes a profile gets, one t_light_data row per mode the model's
// description enables, and which controls each mode has.
#include <array>

#include "store/records.h"

namespace rodent {

class SettingsDb;

// config_func bits: the groups of controls a mode has.
namespace light_func {
inline constexpr int kBrightness = 0x001;
inline constexpr int kSpeed = 0x002;
inline constexpr int kSingleColour = 0x010;
inline constexpr int kColourSlots = 0x800;
}  // namespace light_func

struct LightModeInfo {
  int mode;               // t_light_data.mode
  const char16_t* name;   // t_light_data.name (not shown)
  int config_func;
  int text;               // language text that names the mode (t_light_data.reserved)
};

// In the order of the description's slots light_1 .. light_6.
inline constexpr std::array<LightModeInfo, 6> kLightModes = {{
    {1, u"流光", light_func::kBrightness | light_func::kSpeed, 280},
    {2, u"呼吸", light_func::kBrightness | light_func::kSpeed | light_func::kSingleColour | light_func::kColourSlots, 281},
    {3, u"常亮", light_func::kBrightness | light_func::kSingleColour, 282},
    {4, u"霓虹", light_func::kBrightness | light_func::kSpeed, 283},
    {5, u"七彩波浪", light_func::kBrightness | light_func::kSpeed, 284},
    {0, u"关闭", 0, 285},
}};

// color_value1 .. color_value7 of a new row.
inline constexpr std::array<int, 7> kDefaultLightColours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                                                            0x00FFFF, 0xFF00FF, 0xFFFFFF};
inline constexpr int kDefaultBrightness = 4;
inline constexpr int kDefaultSpeed = 2;
inline constexpr int kLightLevelMax = 4;  // brightness and speed run 0..4

// The table entry of `mode`, or null.
const LightModeInfo* FindLightMode(int mode);

// A new row of `profile` for `info`, not active.
LightSetting DefaultLightRow(int profile, const LightModeInfo& info);

// When `profile` has no light row: one row per enabled slot, then mode 1 is made
// the active mode (a description without light_1 leaves none active). Returns
// the number of rows made; 0 when the profile had rows already or nothing was
// enabled; -1 when the settings file did not take them.
int CreateDefaultLightRows(SettingsDb& db, int profile, const std::array<bool, 6>& enabled);

}  // namespace rodent
