#include "pages/key_page.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {
namespace {

struct ListItem {
  TextId text;
  int value;
};
// The families' value lists, in list order: item text and value.
constexpr ListItem kMouseButtons[] = {{TextId{106}, 1}, {TextId{107}, 3}, {TextId{108}, 2},
                                      {TextId{109}, 5}, {TextId{110}, 6}, {TextId{180}, 4}};
constexpr ListItem kMultimedia[] = {{TextId{117}, 6}, {TextId{118}, 7}, {TextId{119}, 8}, {TextId{120}, 1},
                                    {TextId{121}, 2}, {TextId{122}, 4}, {TextId{123}, 5}, {TextId{124}, 3}};
constexpr ListItem kShortcuts[] = {{TextId{127}, 1}, {TextId{128}, 2}, {TextId{129}, 3}, {TextId{130}, 4},
                                   {TextId{131}, 5}, {TextId{132}, 6}, {TextId{133}, 7}, {TextId{134}, 8},
                                   {TextId{31}, 9},  {TextId{36}, 11}, {TextId{32}, 10}};
constexpr ListItem kSpecial[] = {{TextId{151}, 1}, {TextId{181}, 2}};

// The six buttons before a description is loaded: function text and key code.
constexpr ListItem kInitialButtons[] = {{TextId{106}, 0}, {TextId{107}, 2}, {TextId{108}, 1},
                                        {TextId{109}, 3}, {TextId{110}, 4}, {TextId{151}, 7}};

}  // namespace

void KeyPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  auto& keys = Add<ButtonList>(KeyId::kButtons, Rect{20, 20, 320, 420});
  int n = 1;
  for (const ListItem& b : kInitialButtons) keys.AddItem(LanText(text::kButton) + u" " + ToU16(n++), LanText(b.text), b.value);
  Add<MousePicture>(KeyId::kPicture, Rect{340, 20, 700, 560});
  Add<MButton>(KeyId::kRestoreAll, Rect{20, 440, 220, 476}, text::kRestoreAllButtons).SetImage(u"img_button.png", 4);

  panel_ = &Add<MTabLayout>(KeyId::kPanel, Rect{720, 10, 1100, 660}, TextId::kNone, nullptr, Route::kUnrouted);
  AddArea<CArea>(KeyId::kPanelArea, Rect{0, 0, 380, 650}, TextId::kNone, panel_);
  AddArea<MText>(KeyId::kPanelCaption, Rect{16, 10, 300, 40}, TextId::kNone, panel_);  // caption: the selected button's name
  Tooltip(Add<CImageButton>(KeyId::kPanelClose, Rect{336, 12, 364, 40}, TextId::kNone, panel_), text::kClosePanel);

  auto family = [&](KeyId label_id, TextId label_text, KeyId list_id, int top, const ListItem* items, size_t count,
                    int first) -> RadioComboBox& {
    AddArea<MText>(label_id, Rect{16, top, 150, top + 30}, label_text, panel_);
    auto& list = Add<RadioComboBox>(list_id, Rect{150, top, 364, top + 30}, TextId::kNone, panel_);
    list.SetGroup(u"KEYFUNC");
    for (size_t i = 0; i < count; ++i) list.AddItem(LanText(items[i].text), items[i].value);
    if (count) list.SetCurSel(first);
    return list;
  };
  auto& mouse_buttons =
      family(KeyId::kMouseButtonsLabel, text::kMouseButtons, KeyId::kMouseButtons, 60, kMouseButtons, std::size(kMouseButtons), 0);
  family(KeyId::kMultimediaLabel, text::kMultimedia, KeyId::kMultimedia, 100, kMultimedia, std::size(kMultimedia), 3);
  family(KeyId::kKeyboardLabel, text::kKeyboard, KeyId::kKeyboard, 140, nullptr, 0, 0);
  family(KeyId::kShortcutsLabel, text::kShortcuts, KeyId::kShortcuts, 180, kShortcuts, std::size(kShortcuts), 2);
  auto& dpi = family(KeyId::kDpiLabel, text::kDpi, KeyId::kDpi, 220, nullptr, 0, 0);
  dpi.AddItem(LanText(text::kDpiLoop), 3);
  dpi.AddItem(u"DPI +", 1);
  dpi.AddItem(u"DPI -", 2);
  dpi.SetCurSel(0);
  family(KeyId::kSpecialLabel, text::kSpecial, KeyId::kSpecial, 260, kSpecial, std::size(kSpecial), 0);
  mouse_buttons.SetCheck(1);

  AddArea<MText>(KeyId::kMacroLabel, Rect{16, 300, 150, 330}, text::kMacro, panel_);
  Add<MButton>(KeyId::kMacro, Rect{150, 300, 364, 330}, text::kSet, panel_).SetImage(u"img_button.png", 4);
  AddArea<MText>(KeyId::kFireLabel, Rect{16, 340, 150, 370}, text::kFire, panel_);
  Add<MButton>(KeyId::kFire, Rect{150, 340, 364, 370}, text::kSet, panel_).SetImage(u"img_button.png", 4);
  Add<MButton>(KeyId::kDisable, Rect{150, 380, 364, 410}, text::kDisable, panel_).SetImage(u"img_button.png", 4);

  // Keyboard-key panel (hidden until opened).
  key_panel_.push_back(&AddArea<CArea>(KeyId::kKeyPanel, Rect{10, 430, 370, 640}, TextId::kNone, panel_));
  auto& close_keys = Add<CImageButton>(KeyId::kKeyPanelClose, Rect{336, 436, 364, 464}, TextId::kNone, panel_);
  Tooltip(close_keys, text::kCloseKeys);
  key_panel_.push_back(&close_keys);
  auto& capture = Add<MEdit>(KeyId::kKeyCapture, Rect{20, 470, 360, 505}, TextId::kNone, panel_, Route::kEveryKind);
  capture.SetHint(LanText(text::kPressAKey));
  capture.SetReadOnly(true);
  key_panel_.push_back(&capture);
  const char16_t* toggles[] = {u"Ctrl", u"Win", u"Alt", u"Shift"};
  for (int i = 0; i < 4; ++i) {
    // Their state is read when the key is assigned.
    auto& t = Add<ToggleButton>(IdAt(KeyId::kCtrl, i), Rect{20 + i * 86, 515, 100 + i * 86, 550}, TextId::kNone, panel_,
                                Route::kNoAction);
    t.SetTitle(toggles[i]);
    key_panel_.push_back(&t);
  }
  auto& key_ok = Add<MButton>(KeyId::kKeyOk, Rect{130, 590, 250, 625}, text::kOk, panel_);
  key_ok.SetImage(u"img_button.png", 4);
  key_panel_.push_back(&key_ok);

  // Two-value panel (hidden until opened).
  value_panel_.push_back(&AddArea<CArea>(KeyId::kValuePanel, Rect{10, 430, 370, 640}, TextId::kNone, panel_));
  auto& first = Add<NumberEdit>(KeyId::kFirstValue, Rect{20, 480, 180, 515}, TextId::kNone, panel_, Route::kEveryKind);
  auto& second = Add<NumberEdit>(KeyId::kSecondValue, Rect{200, 480, 360, 515}, TextId::kNone, panel_, Route::kEveryKind);
  first.SetTitle(u"1");
  second.SetTitle(u"5");
  value_panel_.push_back(&first);
  value_panel_.push_back(&second);
  auto& value_ok = Add<MButton>(KeyId::kValueOk, Rect{130, 590, 250, 625}, text::kOk, panel_);
  value_ok.SetImage(u"img_button.png", 4);
  value_panel_.push_back(&value_ok);
  auto& close_values = Add<CImageButton>(KeyId::kValuePanelClose, Rect{336, 436, 364, 464}, TextId::kNone, panel_);
  Tooltip(close_values, text::kCloseKeys);
  value_panel_.push_back(&close_values);
  for (MControl* c : key_panel_) c->SetVisible(false);
  for (MControl* c : value_panel_) c->SetVisible(false);
}

int KeyPage::OnControl(int id, int kind, WParam, LParam) {
  // Edit fields take only focus and commit events; clicks on the rest.
  switch (static_cast<KeyId>(id)) {
    case KeyId::kKeyCapture:
      return kind == msg::kEditEntered || kind == msg::kEditLeft;
    case KeyId::kFirstValue:
    case KeyId::kSecondValue:
      return kind == msg::kEditLeft;
    case KeyId::kKeyPanelClose:
      for (MControl* c : key_panel_) c->SetVisible(false);
      return 1;
    case KeyId::kValuePanelClose:
      for (MControl* c : value_panel_) c->SetVisible(false);
      return 1;
    default:
      return 1;
  }
}

void KeyPage::Refresh() {}

void KeyPage::RefreshFunctionPanel() {}

}  // namespace rodent
