/*
 * Runs a modal colour picker in which the palette, the preset buttons and the red, green and blue
 * fields all feed one current colour through Show. Choose builds the dialog, InitUI creates its
 * controls, and Choose returns the colour only when the OK handler set accepted_; every other
 * ending gives 0. OnMessage turns each control event into a Show call. The flags of that call skip
 * refreshing the control the colour came from, so a palette pick does not move the palette
 * selection and typing is not echoed back into the fields. OK stays disabled while the colour is
 * black, because 0 is also the cancel answer.
 */
#include "pages/mouse_palette_dlg.h"

#include <algorithm>
#include <iterator>

#include "common/text.h"
#include "common/texts.h"

namespace rodent {
namespace {
// Eight preset colours in the order of buttons 40..47. A button's id minus kPresetFirst indexes
// this array.
constexpr ColorRef kPresets[] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFF00FF, 0xFFFFFF};
}  // namespace

int ClampColourField(MEdit& field) {
  const long long typed = ParseDecimal(field.GetTitle());
  // The parsed value is clamped in 64-bit before narrowing, so a typed 300 gives 255 and cannot
  // overflow the int.
  const int value = static_cast<int>(std::clamp<long long>(typed, 0, 255));
  // The field is rewritten only when the value changed. A typed 300 becomes "255", and an entry
  // already in 0..255 is left as typed.
  if (value != typed) field.SetTitle(ToU16(value));
  return value;
}

void ShowColourFields(MEdit* red, MEdit* green, MEdit* blue, ColorRef color) {
  // A null field is skipped, so the caller may pass any subset of the three fields.
  if (red) red->SetTitle(ToU16(RedOf(color)));
  if (green) green->SetTitle(ToU16(GreenOf(color)));
  if (blue) blue->SetTitle(ToU16(BlueOf(color)));
}

ColorRef MousePaletteDlg::Choose(MWindow* parent, ColorRef start) {
  MousePaletteDlg dlg(start);
  // A failed create returns 0, the same answer as a cancel.
  if (!dlg.Create(parent, kTitle, 0x96000000u, ws::kExToolWindow, Rect{0, 0, kWidth, kHeight})) return 0;
  dlg.CenterWindow();
  dlg.ShowModal(1);
  // Only the OK handler sets accepted_. Closing by the close button or from outside returns 0,
  // even though color_ may hold a non-black colour.
  return dlg.accepted_ ? dlg.color_ : 0;
}

int MousePaletteDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  SetBackColor(0x1A1A1A, 0xC8C8C8);
  return 1;
}

void MousePaletteDlg::InitUI(Rect c) {
  auto& close = CreateControlOf<CImageButton>(kClose, Rect{c.right - 30, 8, c.right - 10, 28});
  close.SetImage(u"sysbtn_close.png", 4);
  close.SetTooltip(LanText(text::kClose));
  palette_ = &CreateControlOf<MPalette>(kPalette, Rect{15, 36, 195, 216});
  preview_ = &CreateControlOf<CArea>(kPreview, Rect{210, 36, 315, 96}, {}, true);
  const char16_t* labels[] = {u"R:", u"G:", u"B:"};
  // Label ids kRedLabel+i and field ids kRed+i follow the order red, green, blue. fields_[0..2]
  // therefore match the byte order MakeColorRef takes in OnMessage.
  for (int i = 0; i < 3; ++i) {
    const int top = 110 + i * 36;
    CreateControlOf<MText>(kRedLabel + i, Rect{210, top, 235, top + 28}, labels[i], true);
    auto& field = CreateControlOf<NumberEdit>(kRed + i, Rect{240, top, 315, top + 28});
    // Three characters cover 0..255, but they also allow 999. ClampColourField handles such
    // values.
    field.SetLimitText(3);
    fields_[i] = &field;
  }
  for (int i = 0; i < 8; ++i) {
    // Buttons are 38 apart and 30 wide. For example, button 7 spans x 281..311.
    const int left = 15 + i * 38;
    auto& preset = CreateControlOf<CColorButton>(kPresetFirst + i, Rect{left, 232, left + 30, 262});
    preset.SetColor(kPresets[i]);
    preset.SetGroup(u"DEFAULTCOLOR");
  }
  ok_ = &CreateControlOf<MButton>(kOk, Rect{c.right - 135, c.bottom - 46, c.right - 15, c.bottom - 14}, LanText(text::kOk));
  ok_->SetImage(u"img_button.png", 4);
  // Fills the preview, the palette, the fields and the OK state from the start colour.
  Show(color_, true, true);
}

void MousePaletteDlg::Show(ColorRef color, bool palette, bool fields) {
  // The mask drops the top byte, so 0xFF123456 is kept as 0x123456.
  color_ = color & 0xFFFFFF;
  if (preview_) preview_->SetTransparent(color_);
  if (palette && palette_) palette_->SetSelectColor(color_);
  if (fields) ShowColourFields(fields_[0], fields_[1], fields_[2], color_);
  // A black colour disables OK. The check in OnMessage also refuses a click that arrives while
  // black.
  if (ok_) ok_->SetEnabled(color_ != 0);
}

int MousePaletteDlg::OnMessage(int id, int kind, WParam w, LParam) {
  if (id == kClose) {
    if (kind != msg::kClick) return 0;
    EndModal(kIdCancel);
    return 1;
  }
  if (id == kOk) {
    if (kind != msg::kClick) return 0;
    if (color_ == 0) return 1;  // black cannot be returned
    accepted_ = true;
    DoOK();
    return 1;
  }
  if (id == kPalette) {
    if (kind != msg::kPalettePick && kind != msg::kClick) return 0;
    // When palette_ is null, the picked colour is taken from the message's WParam instead.
    Show(palette_ ? palette_->GetSelectColor() : ColorRef(w), false, true);
    return 1;
  }
  // The upper bound comes from the array size, so ids 40..47 map to presets and 48 (OK) does not.
  if (id >= kPresetFirst && id < kPresetFirst + static_cast<int>(std::size(kPresets))) {
    if (kind != msg::kClick) return 0;
    Show(kPresets[id - kPresetFirst], true, true);
    return 1;
  }
  if (id >= kRed && id <= kBlue) {
    if (kind != msg::kTextChanged) return 0;
    int byte[3] = {};
    // A change in any field re-reads and clamps all three fields. A null field counts as 0.
    for (int i = 0; i < 3; ++i) byte[i] = fields_[i] ? ClampColourField(*fields_[i]) : 0;
    // fields is false, so the fields are not overwritten while the user types. Only a clamp
    // rewrites a field.
    Show(MakeColorRef(byte[0], byte[1], byte[2]), true, false);
    return 1;
  }
  return 0;
}

}  // namespace rodent
