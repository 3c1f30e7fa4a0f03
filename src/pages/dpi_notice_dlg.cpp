/*
 * Shows a small popup with the chosen DPI as a number and a progress bar in the bottom-right
 * corner of the work area. InitUI builds the controls each time the window is made. ShowDpi makes
 * the window on first use, or moves it back to the corner, then restarts the hide timer. The close
 * button and the timer both end in the same KillTimer and hide, so a hide can't happen twice.
 */
#include "pages/dpi_notice_dlg.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {
namespace {
constexpr int kIdClose = static_cast<int>(DpiNoticeId::kClose);
constexpr int kIdNumber = static_cast<int>(DpiNoticeId::kNumber);
constexpr int kIdUnit = static_cast<int>(DpiNoticeId::kUnit);
constexpr int kIdBar = static_cast<int>(DpiNoticeId::kBar);
}  // namespace

void DpiNoticeDlg::InitUI(Rect c) {
  auto& close = CreateControlOf<CImageButton>(kIdClose, Rect{c.right - 30, 8, c.right - 10, 28});
  close.SetImage(u"sysbtn_close.png", 4);
  close.SetTooltip(LanText(text::kClose));
  number_ = &CreateControlOf<MText>(kIdNumber, Rect{20, 30, 200, 84}, u"1600", true);
  number_->SetFontSize(36);
  number_->SetTextColor(Manager::m_select_color.load());
  number_->SetAlign(align::kLeft | align::kVCenter);
  auto& unit = CreateControlOf<MText>(kIdUnit, Rect{200, 44, 280, 84}, u"DPI", true);
  unit.SetFontSize(20);
  unit.SetTextColor(0xFFC8C8C8u);
  unit.SetAlign(align::kLeft | align::kVCenter);
  bar_ = &CreateControlOf<MProgress>(kIdBar, Rect{20, 96, c.right - 20, 106}, {}, true);
  bar_->SetMaxValue(kProgressMax);
}

int DpiNoticeDlg::OnMessage(int id, int kind, WParam, LParam) {
  if (id == kIdClose && kind == msg::kClick) {
    KillTimer(kHideTimer);
    ShowWindow(sw::kHide);
    return 1;
  }
  return 0;
}

void DpiNoticeDlg::OnTimer(int id) {
  if (id != kHideTimer) return;
  KillTimer(kHideTimer);
  ShowWindow(sw::kHide);
}

// Worked example: a work area with right 1920 and bottom 1040 gives right 1918 and bottom 1038, so
// the window is {1616, 906, 1918, 1038}.
Rect DpiNoticeDlg::CornerOf(Rect area) {
  const int right = area.right - 2;
  const int bottom = area.bottom - 2;
  return Rect{right - kWidth, bottom - kHeight, right, bottom};
}

void DpiNoticeDlg::ShowDpi(int dpi) {
  if (!IsWindow()) {
    UiBackend* backend = CurrentUiBackend();
    if (!backend) return;
    if (!Create(nullptr, u"DPIMsgDlg", ws::kPopup, ws::kExToolWindow | ws::kExTopmost,
                CornerOf(backend->WorkArea()))) {
      return;
    }
  } else if (UiBackend* backend = CurrentUiBackend()) {
    MoveWindow(CornerOf(backend->WorkArea()));
  }
  if (number_) number_->SetTitle(ToU16(dpi));
  if (bar_) bar_->SetProgress(dpi);
  ShowWindow(sw::kShowNoActivate);
  // Setting the timer again while it runs restarts the two seconds, so quick stage changes keep
  // the notice up.
  SetTimer(kHideTimer, kHideAfterMs);
}

}  // namespace rodent
