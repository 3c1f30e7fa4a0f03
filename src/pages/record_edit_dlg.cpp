/*
 * Runs a small modal window that captures one key through raw keyboard input. When the read-only
 * edit box reports that it was entered, a KeyEventTranslator is created and the window registers
 * for raw input. When the box is left, or the window is destroyed, the translator is dropped, so
 * raw messages are translated only in between. Each translated event that has a name overwrites
 * key_code_ and key_name_ and shows the name. CaptureKey reads both after the modal loop,
 * whichever button ended it.
 */
#include "pages/record_edit_dlg.h"

#include "common/texts.h"

namespace rodent {

namespace {
constexpr TextId kKeyLabelText{103};
constexpr TextId kConfirmText{22};

// The five rectangles shared by InitUI and UISize, so creation and resizing place the controls
// alike.
struct Layout {
  Rect caption, close, label, box, confirm;
};
Layout LayoutFor(Rect c) {
  const int w = c.Width(), h = c.Height();
  // For a client 360 wide, m is 120, so the confirm button spans x 160..280 and sits 20..50 above
  // the bottom.
  const int m = (w - 120) / 2;
  return {Rect{w / 2 - 100, 10, w / 2 + 100, 40}, Rect{w - 40, 15, w - 10, 45}, Rect{25, 60, 125, 90},
          Rect{125, 60, 325, 90}, Rect{m + 40, h - 50, m + 160, h - 20}};
}
}  // namespace

int RecordEditDlg::CaptureKey(MWindow* parent, std::u16string* name) {
  RecordEditDlg dlg;
  if (!dlg.Create(parent, u"RecordEditDlg", 0x96000000u, 0, Rect{0, 0, 360, 150})) return 0;
  dlg.CenterWindow();
  dlg.ShowModal(5);  // also destroys the window
  // The name is written even when nothing was captured. It is then empty, and the returned code is
  // 0.
  if (name) *name = dlg.key_name();
  return dlg.key_code();
}

int RecordEditDlg::OnInitDialog() {
  MDialog::OnInitDialog();
  // box_ is set only in InitUI, hence the null check.
  if (box_) {
    box_->SetFocus();
    box_->SetTitle(key_name_);
  }
  return 1;
}

void RecordEditDlg::InitUI(Rect client) {
  const Layout l = LayoutFor(client);
  auto& caption = CreateControlOf<MText>(kCaption, l.caption, title_, true);
  caption.SetAlign(align::kCenter | align::kVCenter);
  auto& close = CreateControlOf<CImageButton>(kClose, l.close);
  close.SetImage(u"sysbtn_close.png", 4);
  close.SetTooltip(LanText(text::kClose));
  CreateControlOf<MText>(kLabel, l.label, LanText(kKeyLabelText), true);
  box_ = &CreateControlOf<MEdit>(kKeyBox, l.box);
  box_->SetImage(u"img_edit.png", 4);
  box_->SetReadOnly(true);  // the box shows the captured key; typing goes nowhere
  CreateControlOf<MButton>(kConfirm, l.confirm, LanText(kConfirmText)).SetImage(u"img_button.png", 4);
}

void RecordEditDlg::UISize(Rect client) {
  const Layout l = LayoutFor(client);
  const std::pair<int, Rect> places[] = {
      {kCaption, l.caption}, {kClose, l.close}, {kLabel, l.label}, {kKeyBox, l.box}, {kConfirm, l.confirm}};
  for (auto [id, rect] : places) {
    // An id that FindControl does not find is skipped.
    if (MControl* c = FindControl(id)) c->SetRect(rect);
  }
}

int RecordEditDlg::OnMessage(int id, int kind, WParam, LParam) {
  switch (id) {
    case kKeyBox:
      // Every kind of event from the box goes to CaptureSwitch and answers 1.
      CaptureSwitch(kind);
      return 1;
    case kClose:
      if (kind != msg::kClick) return 0;
      DoCancel();
      return 1;
    case kConfirm:
      if (kind != msg::kClick) return 0;
      DoOK();
      return 1;
    default:
      return 0;
  }
}

void RecordEditDlg::CaptureSwitch(int kind) {
  if (kind == msg::kEditEntered) {
    // Only the shown text is cleared. key_code_ and key_name_ keep the previous capture until a
    // new key is translated.
    if (box_) box_->SetTitle(u"");
    capture_ = std::make_unique<KeyEventTranslator>();
    // A registration that fails is tried once more.
    if (!RegisterRawKeyboard(this)) RegisterRawKeyboard(this);
  } else if (kind == msg::kEditLeft) {
    capture_.reset();
  }
}

LResult RecordEditDlg::OnWindowMessage(unsigned message, WParam w, LParam l) {
  // Raw input is ignored unless a translator exists, that is, between entering and leaving the
  // box.
  if (message == wm::kInput && capture_) {
    RawKeyEvent raw;
    KeyEvent e;
    // Events the translator rejects, or gives no name, leave the captured key as it was.
    if (GetRawKeyEvent(l, &raw) && capture_->FromRawKey(raw, &e) && !e.name.empty()) {
      key_code_ = e.key;
      key_name_ = e.name;
      if (box_) box_->SetTitle(key_name_);
    }
  }
  // Every message, raw input included, still goes on to the base handler.
  return MDialog::OnWindowMessage(message, w, l);
}

int RecordEditDlg::OnDestroy() {
  // The translator is dropped before the base destroys the window.
  capture_.reset();
  return MDialog::OnDestroy();
}

}  // namespace rodent
