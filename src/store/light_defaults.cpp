#include "store/light_defaults.h"

#include <algorithm>

#include "store/settings_db.h"

namespace rodent {

const LightModeInfo* FindLightMode(int mode) {
  const auto it = std::find_if(kLightModes.begin(), kLightModes.end(), [mode](const LightModeInfo& m) { return m.mode == mode; });
  return it != kLightModes.end() ? &*it : nullptr;
}

LightSetting DefaultLightRow(int profile, const LightModeInfo& info) {
  LightSetting row;
  row.profile = profile;
  row.name = info.name;
  row.mode = info.mode;
  row.brightness = kDefaultBrightness;
  row.speed = kDefaultSpeed;
  row.direction = 0;
  row.colorful = 1;
  row.colorindex = 0;
  std::copy(kDefaultLightColours.begin(), kDefaultLightColours.end(), row.color_value);
  row.config_func = info.config_func;
  row.reserved = info.text;
  row.status = 0;
  return row;
}

int CreateDefaultLightRows(SettingsDb& db, int profile, const std::array<bool, 6>& enabled) {
  // One transaction under the database's lock: the window's refresh and the
  // worker may both find the profile without rows, and only one may fill it.
  int made = 0;
  const bool committed = db.RunTransaction([&] {
    made = 0;
    if (db.CountLights(profile) > 0) return true;
    for (size_t slot = 0; slot < kLightModes.size(); ++slot) {
      if (!enabled[slot]) continue;
      LightSetting row = DefaultLightRow(profile, kLightModes[slot]);
      row.status = slot == 0 ? 1 : 0;  // mode 1 is the active mode
      if (db.InsertLight(row) == 0) return false;
      ++made;
    }
    return true;
  });
  return committed ? made : -1;
}

}  // namespace rodent
