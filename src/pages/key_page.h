#pragma once
// The keys page: the button list (68) and the mouse picture (108), the
// restore-all button (67) and the function panel (inner panel 51) with the
// family lists, the keyboard-key panel (90..98) and the two-value panel
// (99..107). The assignment logic fills OnControl and the refreshes.
#include <vector>

#include "pages/page.h"

namespace rodent {

enum class KeyId : int {
  kPanel = 51,  // the inner panel of the function lists
  kRestoreAll = 67,
  kButtons = 68,
  kPanelArea = 69,
  kPanelCaption = 70,
  kPanelClose = 71,
  kMouseButtonsLabel = 72,
  kMouseButtons = 73,
  kMultimediaLabel = 74,
  kMultimedia = 75,
  kKeyboardLabel = 76,
  kKeyboard = 77,
  kShortcutsLabel = 78,
  kShortcuts = 79,
  kDpiLabel = 80,
  kDpi = 81,
  kSpecialLabel = 82,
  kSpecial = 83,
  kMacroLabel = 84,
  kMacro = 85,
  kFireLabel = 86,
  kFire = 87,
  kDisable = 89,
  kKeyPanel = 90,
  kKeyPanelClose = 91,
  kKeyCapture = 93,
  kCtrl = 94,  // the modifier toggles 94..97: Ctrl, Win, Alt, Shift
  kKeyOk = 98,
  kValuePanel = 99,
  kFirstValue = 102,
  kSecondValue = 105,
  kValueOk = 106,
  kValuePanelClose = 107,
  kPicture = 108,
};

class KeyPage final : public Page {
 public:
  static constexpr int kPageId = 50;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  // Page refresh: after a read, a profile switch and a restore of all buttons.
  void Refresh() override;
  // The function panel of the current button.
  void RefreshFunctionPanel();
  // The physical key number of the selected button (key probe), -1 for none.
  int SelectedKeyNumber() const { return -1; }

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;

  MTabLayout* panel_ = nullptr;
  std::vector<MControl*> key_panel_;    // hidden by its close button
  std::vector<MControl*> value_panel_;  // hidden by its close button
};

}  // namespace rodent
