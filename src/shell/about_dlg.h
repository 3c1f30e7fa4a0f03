#pragma once
// The about window: logo, the device version ("%s: v%s.%s" with text 16) and
// the product line (text 2). Modal; a click on its close button ends it.
#include <string>

#include "ui/ui.h"

namespace rodent {

// The version shows on two lines of the same text (the second below the first).
enum class AboutId : int { kClose = 30, kLogo = 32, kVersionBelow = 33, kVersion = 34, kLink = 35 };
template <>
inline constexpr bool kControlIdEnum<AboutId> = true;

class AboutDlg final : public MDialog {
 public:
  // `release`: the version number of the device (0x130 shows as v1.30).
  explicit AboutDlg(int release) : release_(release) {}

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;

  // "v1.30" form: the hexadecimal number split into its first character and its
  // last two.
  static std::u16string VersionText(int release);

 private:
  int release_;
};

// Runs the about window over `parent`.
void ShowAboutDialog(MWindow* parent, int release);

}  // namespace rodent
