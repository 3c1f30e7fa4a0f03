#pragma once
// The transient windows of the program, closed or hidden by title when the
// selected device goes away.
namespace rodent {

// Posts a close to "CloseWindowTipDlg", "CustomKeyDlg", "WaitDlg",
// "Menu Window" and "PaletteDlg", a close with result 2 to "MessageBox", hides
// "KeyboardTip Window", "ComboWnd" and the DPI notice
// ("DPIMsgDlg"), and closes the open popup menu. Safe from any thread.
void CloseTransientWindows();

}  // namespace rodent
