#pragma once
// The save-wait window: shown after a setting was queued for the mouse (when
// the device description asks for it) and hidden 2 seconds after the last
// save. Created on first use and kept until the main window closes.
#include "ui/ui.h"

namespace rodent {

enum class SaveWaitId : int { kLogo = 31, kText = 32, kBar = 33 };
template <>
inline constexpr bool kControlIdEnum<SaveWaitId> = true;

class SaveWaitDlg final : public MDialog {
 public:
  static constexpr int kHideTimer = 200;
  static constexpr int kHideAfterMs = 2000;

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void OnTimer(int id) override;
  void Close() override;

  // Starts the window again: progress running from 0, shown, hidden
  // kHideAfterMs after this call.
  void Restart();

 private:
  BusyBar* progress_ = nullptr;
};

}  // namespace rodent
