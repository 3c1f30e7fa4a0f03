#include "shell/progress_dlgs.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {

std::u16string ProgressLabel(const std::u16string& text, int percent) {
  return text + u": " + ToU16(percent) + u"%";
}

int UpdateProcessDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  ShowWindow(sw::kShow);
  return 1;
}

void UpdateProcessDlg::InitUI(Rect c) {
  const int w = c.Width();
  SetLayered(true);
  SetBackMode(1, 16);
  LoadBKImage(u"img_area_content.png");
  auto* label = dynamic_cast<MText*>(CreateArea(u"MText", 31, Rect{10, 30, w - 20, 50}));
  if (label) label->SetTextColor(0xFFFFFFFF);
  auto* progress = dynamic_cast<MProgress*>(CreateArea(u"MProgress", 32, Rect{10, 60, w - 20, 80}));
  if (progress) progress->SetMaxValue(100);
  label_ = label;
  progress_ = progress;
}

void UpdateProcessDlg::SetDownloadProgress(int percent) {
  if (MProgress* p = progress_.load()) p->SetProgress(percent);
  if (MText* t = label_.load()) t->SetTitle(ProgressLabel(LanText(text::kDownloading), percent));
}

void UpdateProcessDlg::Close() {
  progress_ = nullptr;
  label_ = nullptr;
  DestroyWindow();
}

int UpdateTipDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  ShowWindow(sw::kShow);
  return 1;
}

void UpdateTipDlg::InitUI(Rect c) {
  const int w = c.Width();
  SetLayered(true);
  LoadBKImage(u"img_upgrade_bkg.png");
  if (auto* warn = dynamic_cast<MText*>(CreateArea(u"MText", 31, Rect{20, 10, w - 20, 60}, LanText(text::kUpgradeWarning)))) {
    warn->SetTextColor(0xFFC80A0A);
  }
  // Until the first progress update: the fixed "upgrading" text.
  auto* progress = dynamic_cast<MProgress*>(CreateArea(u"MProgress", 32, Rect{20, 80, w - 20, 116}));
  if (progress) progress->SetMaxValue(100);
  label_ = dynamic_cast<MText*>(CreateArea(u"MText", 31, Rect{20, 60, w - 20, 80}, u"升级中"));
  progress_ = progress;
}

void UpdateTipDlg::SetFirmwareProgress(int percent, const std::u16string& text) {
  if (MText* t = label_.load()) t->SetTitle(ProgressLabel(text, percent));
  if (MProgress* p = progress_.load()) p->SetProgress(percent);
}

void UpdateTipDlg::Close() {
  progress_ = nullptr;
  label_ = nullptr;
  DestroyWindow();
}

}  // namespace rodent
