#pragma once
// The lighting page: the mode list (197), reset (201), brightness (204) and
// speed (207) sliders, the preset colours (209..216), the palette (226) with
// its preview (227) and the red, green and blue fields (231..233), and the
// colour slots (218..224). The lighting logic fills OnControl and Refresh.
#include "pages/page.h"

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

class LightPage final : public Page {
 public:
  static constexpr int kPageId = 54;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  void Refresh() override;
  // Creates the default light rows of `profile` (after a lighting reset).
  void CreateDefaultLights(int profile);

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;
};

}  // namespace rodent
