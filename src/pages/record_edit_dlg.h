#pragma once
// RecordEditDlg: the small modal window of the macro page's insert menu that
// captures one key. While its edit box (34) has the focus, every key pressed
// or released in our windows replaces the captured key and shows its name;
// the last key touched wins. The caller reads key_code() and key_name() after
// ShowModal: a key code of 0 means nothing was captured.
#include <memory>
#include <string>

#include "protocol/key_codes.h"
#include "ui/ui.h"

namespace rodent {

class RecordEditDlg final : public MDialog {
 public:
  static constexpr int kCaption = 31;
  static constexpr int kClose = 32;
  static constexpr int kLabel = 33;
  static constexpr int kKeyBox = 34;
  static constexpr int kConfirm = 35;

  // Creates the window (titled "RecordEditDlg", 360 by 150, centred on
  // `parent`), runs it modally and returns the captured key code (0 for none)
  // with its name in `name`.
  static int CaptureKey(MWindow* parent, std::u16string* name);

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  void UISize(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override;
  int OnDestroy() override;

  const std::u16string& key_name() const { return key_name_; }
  int key_code() const { return key_code_; }
  bool capturing() const { return capture_ != nullptr; }

 private:
  void CaptureSwitch(int kind);

  std::u16string title_;
  std::u16string key_name_;
  int key_code_ = 0;
  MEdit* box_ = nullptr;
  // Present only while the edit box has the focus.
  std::unique_ptr<KeyEventTranslator> capture_;
};

}  // namespace rodent
