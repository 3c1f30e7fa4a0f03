#pragma once
// The DPI and performance page: the DPI stages (116) with their slider (117),
// the stage count (120), the report rate (125), lift-off distance (129, 130),
// sensor options (134), button response time (139), lighting sleep (145), the
// movement options (143, 144) and the system pointer settings group (146..149).
// The settings logic fills OnControl and the refreshes.
#include "features/page.h"

namespace rodent {

class DpiPage final : public Page {
 public:
  static constexpr int kPageId = 52;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  int OnControl(int id, int kind, WParam w, LParam l) override;
  void ApplyTexts() override;
  // After a read, a profile switch, a restore.
  void Refresh() override;
  // After the mouse changed its stage count.
  void RefreshStages();
  // The DPI notice (when the description asks for it).
  void ShowDpiNotice(int dpi);

 private:
  void FillSleepList();
};

}  // namespace rodent
