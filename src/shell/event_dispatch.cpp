#include "shell/event_dispatch.h"

#include <iterator>

namespace rodent {
namespace {

constexpr int kClick = 2;

// Every-kind rules come first; the click rules follow. Ranges are inclusive.
constexpr DispatchRule kRules[] = {
    // 1. Handlers that receive every kind.
    {48, 48, true, Owner::kFrame},           // tab column (value = tab index)
    {93, 93, true, Owner::kKeyPage},         // key capture field
    {102, 102, true, Owner::kKeyPage},       // two-value panel, first number
    {105, 105, true, Owner::kKeyPage},       // two-value panel, second number
    {116, 117, true, Owner::kDpiPage},       // DPI control, DPI slider
    {125, 125, true, Owner::kDpiPage},       // report rate
    {139, 139, true, Owner::kDpiPage},       // button response time
    {156, 156, true, Owner::kMacroPage},     // macro list
    {166, 166, true, Owner::kMacroPage},     // record list
    {178, 178, true, Owner::kMacroPage},     // play count
    {184, 184, true, Owner::kMacroPage},     // fixed delay
    {187, 187, true, Owner::kMacroPage},     // event editor field
    {204, 204, true, Owner::kLightPage},     // brightness slider
    {207, 207, true, Owner::kLightPage},     // speed slider
    {226, 226, true, Owner::kLightPage},     // palette
    {231, 233, true, Owner::kLightPage},     // red, green, blue fields
    // 3. Clicks.
    {37, 41, false, Owner::kFrame},          // link, close, minimise, settings, maximise
    {45, 46, false, Owner::kFrame},          // profile button, factory reset
    {57, 57, false, Owner::kFrame},          // device list
    {60, 61, false, Owner::kFrame},          // previous / next device
    {67, 68, false, Owner::kKeyPage},
    {71, 71, false, Owner::kKeyPage},
    {73, 73, false, Owner::kKeyPage},
    {75, 75, false, Owner::kKeyPage},
    {77, 77, false, Owner::kKeyPage},
    {79, 79, false, Owner::kKeyPage},
    {81, 81, false, Owner::kKeyPage},
    {83, 83, false, Owner::kKeyPage},
    {85, 85, false, Owner::kKeyPage},
    {87, 87, false, Owner::kKeyPage},
    {89, 89, false, Owner::kKeyPage},
    {91, 91, false, Owner::kKeyPage},        // close of the keyboard-key panel
    {94, 97, false, Owner::kNoAction},       // modifier toggles
    {98, 98, false, Owner::kKeyPage},
    {106, 108, false, Owner::kKeyPage},      // OK and close of the two-value panel, picture
    {115, 118, false, Owner::kDpiPage},
    {120, 120, false, Owner::kDpiPage},
    {124, 124, false, Owner::kDpiPage},
    {129, 130, false, Owner::kDpiPage},
    {134, 134, false, Owner::kDpiPage},
    {143, 145, false, Owner::kDpiPage},
    {149, 149, false, Owner::kDpiPage},      // system mouse settings
    {156, 191, false, Owner::kMacroPage},
    {197, 197, false, Owner::kLightPage},
    {201, 201, false, Owner::kLightPage},
    {209, 216, false, Owner::kLightPage},    // preset colours
    {218, 224, false, Owner::kNoAction},     // colour slots
    {248, 249, false, Owner::kDevicePage},   // firmware buttons
    {250, 250, false, Owner::kFrame},        // factory reset (device page)
    {273, 273, false, Owner::kFrame},        // back from the settings page
    {276, 276, false, Owner::kSettingsPage}, // version check
    {277, 277, false, Owner::kFrame},        // factory reset (settings page)
    {279, 279, false, Owner::kSettingsPage}, // language
    {281, 282, false, Owner::kSettingsPage}, // autorun
    {286, 287, false, Owner::kSettingsPage}, // exit mode
    {289, 291, false, Owner::kFrame},        // links
};

}  // namespace

const DispatchRule* DispatchRules(size_t* count) {
  *count = std::size(kRules);
  return kRules;
}

Owner RouteOf(int id, int kind) {
  for (const DispatchRule& r : kRules) {
    if (r.every_kind && id >= r.first && id <= r.last) return r.owner;
  }
  if (kind != kClick) return Owner::kNone;
  for (const DispatchRule& r : kRules) {
    if (!r.every_kind && id >= r.first && id <= r.last) return r.owner;
  }
  return Owner::kNone;
}

int Dispatch(DispatchTarget& target, int id, int kind, WParam w, LParam l) {
  const Owner owner = RouteOf(id, kind);
  if (owner == Owner::kNone) return 0;
  if (owner == Owner::kNoAction) return 1;
  return target.HandleControl(owner, id, kind, w, l);
}

}  // namespace rodent
