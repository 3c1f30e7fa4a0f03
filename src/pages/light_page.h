#pragma once
// The lighting page: the mode list (197), reset (201), brightness (204) and
// speed (207) sliders, the preset colours (209..216), the palette (226) with
// its preview (227) and the red, green and blue fields (231..233), and the
// colour slots (218..224).
//
// Each mode of each profile is one light row; the row marked active is the
// profile's mode. Every change is stored at once and task 8 sends the active
// mode; the page shows only the groups of controls the mode has (its
// config_func), one under the other. UI thread.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "pages/page.h"
#include "store/records.h"

namespace rodent {

enum class LightId : int {
  kTitle = 195,
  kModeLabel = 196,
  kMode = 197,
  kReset = 201,
  kBrightnessLabel = 203,
  kBrightness = 204,
  kBrightnessValue = 205,
  kSpeedLabel = 206,
  kSpeed = 207,
  kSpeedValue = 208,
  kPresetFirst = 209,  // eight preset colours, 209..216
  kPresetsLabel = 217,
  kSlotFirst = 218,  // seven colour slots, 218..224
  kSlotsLabel = 225,
  kPalette = 226,
  kPreview = 227,
  kRedLabel = 228,  // 228..230
  kRed = 231,       // red, green, blue fields 231..233
};
template <>
inline constexpr bool kControlIdEnum<LightId> = true;

class LightPage final : public Page {
 public:
  static constexpr int kPageId = 54;
  static constexpr int kPresetCount = 8;
  static constexpr int kSlotCount = 7;
  static constexpr int kResetProfiles = 5;  // a reset clears the lighting of profiles 1..5

  using Page::Page;
  void Build(MTabLayout& layout) override;
  void ApplyTexts() override;
  // Makes the current profile's rows when it has none, fills the mode list
  // and shows the active mode. Nothing when the model has no lighting.
  void Refresh() override;
  // Creates the default light rows of `profile` when it has none.
  void CreateDefaultLights(int profile);

  // "Brightness: 50%" for level 2 (0..4), "Speed: 3".
  static std::u16string BrightnessText(int level);
  static std::u16string SpeedText(int speed);

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;
  // Shows the current mode's groups and values and marks it active.
  void RefreshModePanel();
  // Places the shown groups one under the other.
  void PlaceGroups(int config_func);
  void OnModeChosen();
  void OnLevelReleased(bool brightness, int position);
  void OnReset();
  // Stores `c` as the mode's colour (the checked slot's, with slots), sends it.
  void ApplyColour(ColorRef c);
  // Preview, palette and fields show `c`; the matching preset is checked.
  void ShowChooserColour(ColorRef c);
  // The row of the current profile and mode; false when there is none.
  bool CurrentRow(LightSetting& row);
  // Stores the row's values and queues task 8 with save-wait.
  void StoreAndSend(const LightSetting& row);
  int CurrentMode() const;

  MComboBox* modes_ = nullptr;
  LightSlider* brightness_ = nullptr;
  LightSlider* speed_ = nullptr;
  MText* brightness_value_ = nullptr;
  MText* speed_value_ = nullptr;
  std::array<CColorButton*, kPresetCount> presets_{};
  std::array<CColorButton*, kSlotCount> slots_{};
  MPalette* palette_ = nullptr;
  CArea* preview_ = nullptr;
  std::array<NumberEdit*, 3> fields_{};
  // The controls of each group, for showing, hiding and placing them.
  std::vector<MControl*> brightness_group_, speed_group_, slots_group_, chooser_group_;
  // Each grouped control's rectangle relative to its group's top.
  std::map<MControl*, Rect> local_rects_;
  int shown_func_ = -1;  // the config_func the panel shows
};

}  // namespace rodent
