#include "shell/sub_windows.h"

#include "ui/ui.h"

namespace rodent {

void CloseTransientWindows() {
  // The palette runs modally: hidden it would keep its caller waiting unseen,
  // so it is closed (its caller takes that as cancelled).
  for (const char16_t* title : {u"CloseWindowTipDlg", u"CustomKeyDlg", u"WaitDlg", u"Menu Window", u"PaletteDlg"}) {
    MWindow::PostToWindow(title, wm::kClose);
  }
  MWindow::PostToWindow(u"MessageBox", wm::kClose, 2);
  for (const char16_t* title : {u"KeyboardTip Window", u"ComboWnd", u"DPIMsgDlg"}) {
    MWindow::ShowWindowByTitle(title, sw::kHide);
  }
  MenuWnd::CloseAll();
}

}  // namespace rodent
