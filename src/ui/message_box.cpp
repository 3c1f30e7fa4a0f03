/*
 * Builds the skinned message box dialog. OnInitDialog keeps it topmost, and InitUI lays out a
 * white title, a body and one or two image buttons chosen by the style. OnMessage turns a click on
 * the first button into DoOK and on the second into DoCancel. ShowMessageBox creates a 430 by 230
 * box, centres it, runs it modally and maps the modal result to an Answer.
 */
#include "ui/message_box.h"

#include "common/texts.h"

namespace rodent {
namespace {
constexpr int kTitle = static_cast<int>(MessageBoxId::kTitle);
constexpr int kBody = static_cast<int>(MessageBoxId::kBody);
constexpr int kFirst = static_cast<int>(MessageBoxId::kFirst);
constexpr int kSecond = static_cast<int>(MessageBoxId::kSecond);
constexpr Argb kWhite = 0xFFFFFFFF;
}  // namespace

CUIMessageBox::CUIMessageBox(std::u16string body, std::u16string title, int style)
    : body_(std::move(body)), title_(std::move(title)), style_(style) {}

int CUIMessageBox::OnInitDialog() {
  // The base call runs InitUI with the client rectangle, so the controls exist before the window
  // is made topmost.
  MDialog::OnInitDialog();
  SetTopmost(true);
  return 1;
}

void CUIMessageBox::InitUI(Rect c) {
  const int w = c.Width(), h = c.Height();
  SetLayered(true);
  auto& t = CreateControlOf<MText>(kTitle, Rect{20, 15, w - 20, 45}, title_, true);
  t.SetFontSize(16);
  t.SetAlign(align::kCenter | align::kVCenter);
  t.SetTextColor(kWhite);
  auto& body = CreateControlOf<MText>(kBody, Rect{20, 50, w - 20, h - 50}, body_, true);
  body.SetFontSize(16);
  body.SetAlign(align::kCenter | align::kVCenter);
  body.SetTextColor(kWhite);
  // Before a language is loaded (config.xml cannot be read) the buttons say
  // it in English rather than nothing.
  auto button = [&](int id, Rect r, TextId text, const char16_t* unloaded) {
    const std::u16string label = LanText(text);
    auto& b = CreateControlOf<MButton>(id, r, label.empty() ? std::u16string(unloaded) : label);
    b.SetImage(u"img_button.png", 4);
    b.SetFontSize(16);
    b.SetTextColor(kWhite);
  };
  // Buttons are 36 units tall and end 14 above the bottom edge. In the 230-high box they span 180
  // to 216. With Yes/No and w = 430, w / 2 is 215, so the buttons sit at 95 to 195 and 235 to 335.
  const int top = h - 14 - 36, bottom = h - 14;
  // Any style other than these two gets no buttons.
  if (style_ == kMessageBoxOk) {
    button(kFirst, Rect{60, top, w - 60, bottom}, text::kMessageOk, u"OK");
  } else if (style_ == kMessageBoxYesNo) {
    button(kFirst, Rect{w / 2 - 120, top, w / 2 - 20, bottom}, text::kYes, u"Yes");
    button(kSecond, Rect{w / 2 + 20, top, w / 2 + 120, bottom}, text::kNo, u"No");
  }
}

int CUIMessageBox::OnMessage(int id, int kind, WParam, LParam) {
  // Only clicks are handled; every other kind returns 0, as not handled.
  if (kind != msg::kClick) return 0;
  if (id == kFirst) {
    DoOK();
    return 1;
  }
  if (id == kSecond) {
    DoCancel();
    return 1;
  }
  return 0;
}

Answer ShowMessageBox(MWindow* parent, const std::u16string& body, const std::u16string& title, int style) {
  CUIMessageBox box(body, title, style);
  box.LoadBKImage(u"bk_prompt.png");
  box.SetBackMode(1, 30);
  // A box that cannot be created counts as a decline.
  if (!box.Create(parent, u"MessageBox", 0x96000000u, ws::kExToolWindow, Rect{0, 0, 430, 230})) return Answer::kNo;
  box.CenterWindow();
  const int result = box.ShowModal(1);
  // Only the first button confirms; closing the box any other way declines.
  return result == kIdOk ? Answer::kYes : Answer::kNo;
}

}  // namespace rodent
