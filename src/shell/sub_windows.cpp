#include "shell/sub_windows.h"

#include "ui/ui.h"

namespace rodent {

void CloseTransientWindows() {
  for (const char16_t* title : {u"CloseWindowTipDlg", u"CustomKeyDlg", u"WaitDlg", u"Menu Window"}) {
    MWindow::PostToWindow(title, wm::kClose);
  }
  MWindow::PostToWindow(u"MessageBox", wm::kClose, 2);
  for (const char16_t* title : {u"KeyboardTip Window", u"ComboWnd", u"PaletteDlg", u"DPIMsgDlg"}) {
    MWindow::ShowWindowByTitle(title, sw::kHide);
  }
  MenuWnd::CloseAll();
}

}  // namespace rodent
