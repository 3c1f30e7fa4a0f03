#pragma once
// The DPI notice: a small borderless window in the bottom-right corner of the
// work area that shows the DPI of the stage just chosen (on the page or with
// the mouse's button) and hides itself two seconds later or on its close button.
#include "ui/ui.h"

namespace rodent {

enum class DpiNoticeId : int { kClose = 30, kNumber = 31, kUnit = 32, kBar = 33 };
template <>
inline constexpr bool kControlIdEnum<DpiNoticeId> = true;

class DpiNoticeDlg final : public MDialog {
 public:
  static constexpr int kWidth = 302;
  static constexpr int kHeight = 132;
  static constexpr int kHideTimer = 100;
  static constexpr int kHideAfterMs = 2000;
  static constexpr int kProgressMax = 16000;

  void InitUI(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  void OnTimer(int id) override;

  // Sets the number and the bar, moves the window into the corner, shows it
  // and (re)starts the hide timer. UI thread (the window may not exist yet).
  void ShowDpi(int dpi);
  // The rectangle of the window for the work area `area`: 2 pixels from its
  // right and bottom edges.
  static Rect CornerOf(Rect area);

 private:
  // Made by InitUI each time the window is made.
  MText* number_ = nullptr;
  MProgress* bar_ = nullptr;
};

}  // namespace rodent
