/*
 * Shows a logo, the saving text and a running busy bar, then hides itself kHideAfterMs after it
 * was shown. The timer only hides the window and never destroys it, so Restart can show it again
 * until Close.
 */
#include "shell/save_wait_dlg.h"

#include "common/texts.h"

namespace rodent {

int SaveWaitDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  ShowWindow(sw::kShow);
  SetTimer(kHideTimer, kHideAfterMs);
  SetMTimer(2);
  return 1;
}

void SaveWaitDlg::InitUI(Rect c) {
  const int w = c.Width();
  int iw = 0, ih = 0;
  Manager::ImageSize(u"logo.png", &iw, &ih);
  // An image whose size cannot be read gets a 180 by 80 box.
  if (iw <= 0 || ih <= 0) iw = 180, ih = 80;
  CreateControlOf<MPicture>(SaveWaitId::kLogo, Rect{10, 10, 10 + iw, 10 + ih}, {}, true).SetImage(u"logo.png", 1);
  auto& t = CreateControlOf<MText>(SaveWaitId::kText, Rect{10, 100, w - 10, 130}, LanText(text::kSaving), true);
  t.SetTextColor(Manager::m_select_color.load());
  t.SetFontSize(20);
  t.SetAlign(align::kCenter | align::kVCenter);
  auto& progress = CreateControlOf<BusyBar>(SaveWaitId::kBar, Rect{10, 130, w - 20, 150}, {}, true);
  progress.SetMaxValue(100);
  progress.AddMTimer();
  progress_ = &progress;
}

void SaveWaitDlg::OnTimer(int id) {
  if (id != kHideTimer) return;
  // Killed on its first tick, the timer fires again only after Restart sets it anew.
  KillTimer(kHideTimer);
  ShowWindow(sw::kHide);
}

void SaveWaitDlg::Restart() {
  if (progress_) {
    progress_->SetRun(1, -1);
    progress_->SetProgress(0);
  }
  SetTimer(kHideTimer, kHideAfterMs);  // restarting the timer moves the hide to 2 s from now
  ShowWindow(sw::kShow);
}

void SaveWaitDlg::Close() {
  progress_ = nullptr;
  DestroyWindow();
}

}  // namespace rodent
