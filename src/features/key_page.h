#pragma once
// The keys page: the button list (68) and the mouse picture (108), the
// restore-all button (67) and the function panel (inner panel 51) with the
// family lists, the keyboard-key panel (90..98) and the two-value panel
// (99..107). The assignment logic fills OnControl and the refreshes.
#include "features/page.h"

namespace rodent {

class KeyPage final : public Page {
 public:
  static constexpr int kPageId = 50;
  static constexpr int kPanelId = 51;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  int OnControl(int id, int kind, WParam w, LParam l) override;
  // Page refresh: after a read, a profile switch and a restore of all buttons.
  void Refresh() override;
  // The function panel of the current button.
  void RefreshFunctionPanel();
  // The physical key number of the selected button (key probe), -1 for none.
  int SelectedKeyNumber() const { return -1; }

 private:
  MTabLayout* panel_ = nullptr;
};

}  // namespace rodent
