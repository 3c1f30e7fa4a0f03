#include "pages/light_page.h"

#include "common/texts.h"

namespace rodent {
namespace {
constexpr ColorRef kPresets[] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF,
                                 0xFF00FF, 0xFFFF00, 0x8000FF, 0xFFFFFF};
constexpr ColorRef kSlots[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
}  // namespace

void LightPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  AddArea<MText>(LightId::kTitle, Rect{20, 20, 400, 50}, text::kLighting);
  AddArea<MText>(LightId::kModeLabel, Rect{20, 70, 120, 102}, text::kLightMode);
  auto& modes = Add<MComboBox>(LightId::kMode, Rect{120, 70, 400, 102});
  for (int i = 0; i < 6; ++i) modes.AddItem(LanText(TextAt(text::kLightModeFirst, i)), i == 5 ? 0 : i + 1);
  modes.SetCurSel(0);
  Add<MButton>(LightId::kReset, Rect{420, 70, 560, 102}, text::kLightReset).SetImage(u"img_button.png", 4);

  AddArea<MText>(LightId::kBrightnessLabel, Rect{20, 130, 120, 160}, text::kBrightness);
  auto& brightness = Add<LightSlider>(LightId::kBrightness, Rect{120, 130, 460, 160}, TextId::kNone, nullptr, Route::kEveryKind);
  brightness.SetMaxValue(4);
  brightness.SetProgress(4);
  AddArea<MText>(LightId::kBrightnessValue, Rect{470, 130, 640, 160});
  AddArea<MText>(LightId::kSpeedLabel, Rect{20, 180, 120, 210}, text::kSpeed);
  auto& speed = Add<LightSlider>(LightId::kSpeed, Rect{120, 180, 460, 210}, TextId::kNone, nullptr, Route::kEveryKind);
  speed.SetMaxValue(4);
  speed.SetProgress(2);
  AddArea<MText>(LightId::kSpeedValue, Rect{470, 180, 640, 210});

  AddArea<MText>(LightId::kPresetsLabel, Rect{20, 240, 200, 270}, text::kPresetColours);
  for (int i = 0; i < 8; ++i) {
    auto& c = Add<CColorButton>(IdAt(LightId::kPresetFirst, i), Rect{20 + i * 44, 280, 56 + i * 44, 316});
    c.SetColor(kPresets[i]);
    c.SetGroup(u"DEFAULTCOLOR");
  }
  Add<MPalette>(LightId::kPalette, Rect{20, 330, 300, 610}, TextId::kNone, nullptr, Route::kEveryKind);
  AddArea<CArea>(LightId::kPreview, Rect{320, 330, 400, 410});
  const char16_t* rgb[] = {u"R", u"G", u"B"};
  for (int i = 0; i < 3; ++i) {
    AddArea<MText>(IdAt(LightId::kRedLabel, i), Rect{320, 430 + i * 44, 344, 462 + i * 44}).SetTitle(rgb[i]);
    auto& field = Add<NumberEdit>(IdAt(LightId::kRed, i), Rect{350, 430 + i * 44, 420, 462 + i * 44}, TextId::kNone, nullptr,
                                  Route::kEveryKind);
    field.SetTitle(u"255");
    field.SetLimitText(3);
  }
  AddArea<MText>(LightId::kSlotsLabel, Rect{480, 240, 700, 270}, text::kColourSlots);
  for (int i = 0; i < 7; ++i) {
    // The slots' colours are read when the lighting is written.
    auto& c = Add<CColorButton>(IdAt(LightId::kSlotFirst, i), Rect{480 + i * 44, 280, 516 + i * 44, 316}, TextId::kNone, nullptr,
                                Route::kNoAction);
    c.SetColor(kSlots[i]);
    c.SetGroup(u"COLORVALUE");
  }
}

int LightPage::OnControl(int id, int kind, WParam, LParam) {
  const LightId which = static_cast<LightId>(id);
  if (which == LightId::kBrightness || which == LightId::kSpeed) {
    return kind == msg::kSliderDrag || kind == msg::kClick;
  }
  if (which == LightId::kPalette) return kind == msg::kPalettePick || kind == msg::kClick;
  if (id >= static_cast<int>(LightId::kRed) && id <= static_cast<int>(LightId::kRed) + 2) {
    return kind == msg::kTextChanged;
  }
  return 1;
}

void LightPage::Refresh() {}

void LightPage::CreateDefaultLights(int) {}

}  // namespace rodent
