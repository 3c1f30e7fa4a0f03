#pragma once
// The transient windows of the program, closed or hidden by title when the
// selected device goes away.
namespace rodent {

// Posts a close to "CloseWindowTipDlg", "CustomKeyDlg", "WaitDlg" and
// "Menu Window", a close with result 2 to "MessageBox", hides
// "KeyboardTip Window", "ComboWnd", "PaletteDlg" and the DPI notice
// ("DPIMsgDlg"), and closes the open popup menu. Safe from any thread.
void CloseTransientWindows();

}  // namespace rodent
