#pragma once
// The colour palette window ("PaletteDlg"): a palette, a preview, the red,
// green and blue fields and eight preset colours. The lighting page and the
// DPI stage colours open it with a colour and get the chosen one back; 0 means
// the user cancelled (so black can never be chosen: OK is off while the colour
// is black, since a dark LED is what the "off" lighting mode is for).
#include <string>

#include "ui/ui.h"

namespace rodent {

// The integer value of a red, green or blue field, clamped to 0..255. The field
// is rewritten as "%d" when clamping changed the value. UI thread.
int ClampColourField(MEdit& field);
// Shows the three bytes of `color` in the red, green and blue fields.
void ShowColourFields(MEdit* red, MEdit* green, MEdit* blue, ColorRef color);

class MousePaletteDlg final : public MDialog {
 public:
  static constexpr int kWidth = 330;
  static constexpr int kHeight = 320;
  static constexpr const char16_t* kTitle = u"PaletteDlg";

  enum Id : int {
    kClose = 31,
    kPalette = 32,
    kPreview = 33,
    kRedLabel = 34,  // 34..36 "R:", "G:", "B:"
    kRed = 37,       // 37..39 red, green, blue fields
    kGreen = 38,
    kBlue = 39,
    kPresetFirst = 40,  // eight preset colours, 40..47
    kOk = 48,
  };

  explicit MousePaletteDlg(ColorRef start) : color_(start & 0xFFFFFF) {}

  // Runs the window modally over `parent` (centred on it) starting with
  // `start`; returns the chosen colour, or 0 when the user closed or cancelled
  // it (also when the window is closed from outside, as when the mouse goes
  // away). UI thread.
  static ColorRef Choose(MWindow* parent, ColorRef start);

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;

  // The colour shown now.
  ColorRef color() const { return color_; }

 private:
  // `color` becomes the current colour: preview, OK button, and the palette
  // and fields unless they are where it came from.
  void Show(ColorRef color, bool palette, bool fields);

  ColorRef color_;
  bool accepted_ = false;
  MPalette* palette_ = nullptr;
  CArea* preview_ = nullptr;
  MEdit* fields_[3] = {};
  MButton* ok_ = nullptr;
};

}  // namespace rodent
