#pragma once
// The skinned message box used for every notice and confirmation: a title, a
// body and one button (style 0, text 20) or two (style 4, texts 23 and 25).
#include <string>

#include "ui/ui.h"

namespace rodent {

inline constexpr int kMessageBoxOk = 0;
inline constexpr int kMessageBoxYesNo = 4;

// The box's controls: title, body, first button (OK, Yes), second (No).
enum class MessageBoxId : int { kTitle = 31, kBody = 32, kFirst = 33, kSecond = 34 };
template <>
inline constexpr bool kControlIdEnum<MessageBoxId> = true;

class CUIMessageBox final : public MDialog {
 public:
  CUIMessageBox(std::u16string body, std::u16string title, int style);

  int OnInitDialog() override;
  void InitUI(Rect client) override;
  int OnMessage(int id, int kind, WParam w, LParam l) override;
  int OnDestroy() override { return 0; }

 private:
  std::u16string body_;
  std::u16string title_;
  int style_;
};

// Shows the box modally over `parent` (may be null) and returns 1 after the
// first button, 2 after the second (also when the box is closed otherwise).
Answer ShowMessageBox(MWindow* parent, const std::u16string& body, const std::u16string& title, int style);

}  // namespace rodent
