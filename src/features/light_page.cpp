/*
 * Builds the lighting page and filters the event kinds that its sliders, palette and colour fields
 * report as handled. Build places the mode list and the reset button, then two sliders with
 * untitled value texts beside them. It adds eight preset colour buttons in group DEFAULTCOLOR, the
 * palette with its preview area and red, green and blue fields, and seven colour slots in group
 * COLORVALUE.
 */
#include "features/light_page.h"

#include "common/texts.h"

namespace rodent {
namespace {
constexpr ColorRef kPresets[] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF,
                                 0xFF00FF, 0xFFFF00, 0x8000FF, 0xFFFFFF};
constexpr ColorRef kSlots[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
}  // namespace

void LightPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  AddArea(u"MText", 195, Rect{20, 20, 400, 50}, 265);
  AddArea(u"MText", 196, Rect{20, 70, 120, 102}, 266);
  if (auto* modes = dynamic_cast<MComboBox*>(Add(u"MComboBox", 197, Rect{120, 70, 400, 102}))) {
    // Texts 280..285 map to values 1..5 in list order, except the sixth item, which gets 0.
    for (int i = 0; i < 6; ++i) modes->AddItem(LanText(280 + i), i == 5 ? 0 : i + 1);
    modes->SetCurSel(0);
  }
  Add(u"MButton", 201, Rect{420, 70, 560, 102}, 267)->SetImage(u"img_button.png", 4);

  AddArea(u"MText", 203, Rect{20, 130, 120, 160}, 268);
  if (auto* b = dynamic_cast<LightSlider*>(Add(u"LightSlider", 204, Rect{120, 130, 460, 160}))) {
    // Both sliders run 0..4; brightness starts at 4 and speed at 2.
    b->SetMaxValue(4);
    b->SetProgress(4);
  }
  AddArea(u"MText", 205, Rect{470, 130, 640, 160});
  AddArea(u"MText", 206, Rect{20, 180, 120, 210}, 269);
  if (auto* s = dynamic_cast<LightSlider*>(Add(u"LightSlider", 207, Rect{120, 180, 460, 210}))) {
    s->SetMaxValue(4);
    s->SetProgress(2);
  }
  AddArea(u"MText", 208, Rect{470, 180, 640, 210});

  AddArea(u"MText", 217, Rect{20, 240, 200, 270}, 270);
  // Buttons 209..216 are 36 wide and 44 apart and take kPresets in order; the slots further down
  // do the same with 218..224 and kSlots.
  for (int i = 0; i < 8; ++i) {
    if (auto* c = dynamic_cast<CColorButton*>(Add(u"CColorButton", 209 + i, Rect{20 + i * 44, 280, 56 + i * 44, 316}))) {
      c->SetColor(kPresets[i]);
      c->SetGroup(u"DEFAULTCOLOR");
    }
  }
  Add(u"MPalette", 226, Rect{20, 330, 300, 610});
  AddArea(u"CArea", 227, Rect{320, 330, 400, 410});
  const char16_t* rgb[] = {u"R", u"G", u"B"};
  for (int i = 0; i < 3; ++i) {
    if (auto* label = dynamic_cast<MControlFont*>(AddArea(u"MText", 228 + i, Rect{320, 430 + i * 44, 344, 462 + i * 44}))) {
      label->SetTitle(rgb[i]);
    }
    // Fields 231..233 start at "255" and take at most 3 characters.
    if (auto* field = dynamic_cast<MEdit*>(Add(u"NumberEdit", 231 + i, Rect{350, 430 + i * 44, 420, 462 + i * 44}))) {
      field->SetTitle(u"255");
      field->SetLimitText(3);
    }
  }
  AddArea(u"MText", 225, Rect{480, 240, 700, 270}, 272);
  for (int i = 0; i < 7; ++i) {
    if (auto* c = dynamic_cast<CColorButton*>(Add(u"CColorButton", 218 + i, Rect{480 + i * 44, 280, 516 + i * 44, 316}))) {
      c->SetColor(kSlots[i]);
      c->SetGroup(u"COLORVALUE");
    }
  }
}

// Any id not tested here returns 1 whatever the kind.
int LightPage::OnControl(int id, int kind, WParam, LParam) {
  if (id == 204 || id == 207) return kind == msg::kSliderDrag || kind == msg::kClick;
  if (id == 226) return kind == msg::kPalettePick || kind == msg::kClick;
  if (id >= 231 && id <= 233) return kind == msg::kTextChanged;
  return 1;
}

void LightPage::Refresh() {}

void LightPage::CreateDefaultLights(int) {}

}  // namespace rodent
