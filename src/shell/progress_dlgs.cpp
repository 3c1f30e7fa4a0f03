/*
 * Builds and drives the two update progress windows. InitUI creates each window's controls and
 * keeps pointers to them in atomic fields. The setters write through those pointers, and Close
 * clears them before destroying the window, so a setter that comes after the close finds null and
 * does nothing. In the firmware window, the failed_ and cancelable_ flags decide together what the
 * button shows and does and whether a close request is obeyed; each change of either flag goes
 * through UpdateButton.
 */
#include "shell/progress_dlgs.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {

namespace {
constexpr int kButtonId = static_cast<int>(ProgressId::kButton);

// Makes a centred button 120 pixels wide and 32 high, its bottom 14 pixels above the client's
// bottom. For a client 360 by 140 it spans x 120..240 and y 94..126. Both windows give it
// kButtonId, which their OnMessage checks.
MButton* AddButton(MDialog& dlg, Rect client, TextId text_id) {
  const int w = client.Width();
  MButton& b = dlg.CreateControlOf<MButton>(
      kButtonId, Rect{w / 2 - 60, client.Height() - 46, w / 2 + 60, client.Height() - 14}, LanText(text_id));
  b.SetImage(u"img_button.png", 4);
  b.SetTextColor(0xFFFFFFFF);
  return &b;
}
}  // namespace

// For example, u"Downloading" and 42 give u"Downloading: 42%"; the percent is not clamped here.
std::u16string ProgressLabel(const std::u16string& text, int percent) {
  return text + u": " + ToU16(percent) + u"%";
}

// --- Application download ---------------------------------------------------------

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
  auto& label = CreateControlOf<MText>(ProgressId::kText, Rect{10, 30, w - 20, 50}, {}, true);
  label.SetTextColor(0xFFFFFFFF);
  auto& progress = CreateControlOf<MProgress>(ProgressId::kBar, Rect{10, 60, w - 20, 80}, {}, true);
  progress.SetMaxValue(100);
  AddButton(*this, c, text::kCancel);
  label_ = &label;
  progress_ = &progress;
}

int UpdateProcessDlg::OnMessage(int id, int kind, WParam, LParam) {
  if (id != kButtonId || kind != msg::kClick) return 0;
  DoCancel();  // whoever runs the window cancels the download when it ends this way
  return 1;
}

void UpdateProcessDlg::SetDownloadProgress(int percent) {
  if (MProgress* p = progress_.load()) p->SetProgress(percent);
  if (MText* t = label_.load()) t->SetTitle(ProgressLabel(LanText(text::kDownloading), percent));
}

// The pointers are cleared before the window is destroyed, so a setter that arrives after this
// sees null rather than a destroyed control.
void UpdateProcessDlg::Close() {
  progress_ = nullptr;
  label_ = nullptr;
  DestroyWindow();
}

// --- Firmware upgrade ----------------------------------------------------------------

int UpdateTipDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  ShowWindow(sw::kShow);
  return 1;
}

void UpdateTipDlg::InitUI(Rect c) {
  const int w = c.Width();
  SetLayered(true);
  LoadBKImage(u"img_upgrade_bkg.png");
  auto& warning = CreateControlOf<MText>(ProgressId::kText, Rect{20, 10, w - 20, 60}, LanText(text::kUpgradeWarning), true);
  warning.SetTextColor(0xFFC80A0A);
  // Until the first progress update: the fixed "upgrading" text.
  auto& label = CreateControlOf<MText>(ProgressId::kText, Rect{20, 60, w - 20, 100}, u"升级中", true);
  auto& progress = CreateControlOf<MProgress>(ProgressId::kBar, Rect{20, 100, w - 20, 130}, {}, true);
  progress.SetMaxValue(100);
  warning_ = &warning;
  label_ = &label;
  progress_ = &progress;
  button_ = AddButton(*this, c, text::kCancel);
  UpdateButton();
}

int UpdateTipDlg::OnMessage(int id, int kind, WParam, LParam) {
  if (id != kButtonId || kind != msg::kClick) return 0;
  // After a failure the button reads Close and ends the window with OK. Before that it cancels
  // only while cancelable. A click in neither state is still reported as handled.
  if (failed_.load()) {
    DoOK();
  } else if (cancelable_.load()) {
    DoCancel();
  }
  return 1;
}

LResult UpdateTipDlg::OnWindowMessage(unsigned message, WParam w, LParam l) {
  // Returning 0 swallows the close request while neither failed nor cancelable; in every other
  // state it goes to the default handling.
  if (message == wm::kClose && !failed_.load() && !cancelable_.load()) return 0;
  return MDialog::OnWindowMessage(message, w, l);
}

void UpdateTipDlg::SetFirmwareProgress(int percent, const std::u16string& text) {
  // Ignored after a failure, so later progress cannot overwrite the failure's reason in the label.
  if (failed_.load()) return;
  if (MText* t = label_.load()) t->SetTitle(ProgressLabel(text, percent));
  if (MProgress* p = progress_.load()) p->SetProgress(percent);
}

void UpdateTipDlg::SetStatus(const std::u16string& text) {
  if (failed_.load()) return;
  if (MText* t = label_.load()) t->SetTitle(text);
}

void UpdateTipDlg::SetCancelable(bool on) {
  cancelable_ = on;
  UpdateButton();
}

void UpdateTipDlg::ShowFailure(const std::u16string& reason, const std::u16string& advice) {
  failed_ = true;
  if (MText* t = label_.load()) t->SetTitle(LanText(text::kUpgradeFailed) + u": " + reason);
  if (MText* t = warning_.load(); t && !advice.empty()) t->SetTitle(advice);
  UpdateButton();
}

// InitUI calls this once button_ is set, so the button's first state already follows cancelable_
// (true by default). It runs again on each change of either flag; before InitUI it does nothing.
void UpdateTipDlg::UpdateButton() {
  MButton* b = button_.load();
  if (!b) return;
  if (failed_.load()) {
    b->SetTitle(LanText(text::kClose));
    b->SetVisible(true);
  } else {
    b->SetTitle(LanText(text::kCancel));
    b->SetVisible(cancelable_.load());
  }
}

// Empty once closed; progress() likewise gives 0.
std::u16string UpdateTipDlg::status() const {
  MText* t = label_.load();
  return t ? t->GetTitle() : std::u16string();
}

int UpdateTipDlg::progress() const {
  MProgress* p = progress_.load();
  return p ? p->GetProgress() : 0;
}

void UpdateTipDlg::Close() {
  progress_ = nullptr;
  label_ = nullptr;
  warning_ = nullptr;
  button_ = nullptr;
  DestroyWindow();
}

}  // namespace rodent
