#include "pages/key_page.h"

#include "common/text.h"
#include "common/texts.h"

namespace rodent {
namespace {

struct ListItem {
  int text;
  int value;
};
// The families' value lists, in list order.
constexpr ListItem kMouseButtons[] = {{106, 1}, {107, 3}, {108, 2}, {109, 5}, {110, 6}, {180, 4}};
constexpr ListItem kMultimedia[] = {{117, 6}, {118, 7}, {119, 8}, {120, 1},
                                    {121, 2}, {122, 4}, {123, 5}, {124, 3}};
constexpr ListItem kShortcuts[] = {{127, 1}, {128, 2}, {129, 3}, {130, 4}, {131, 5}, {132, 6},
                                   {133, 7}, {134, 8}, {31, 9},  {36, 11}, {32, 10}};
constexpr ListItem kSpecial[] = {{151, 1}, {181, 2}};

// The six buttons before a description is loaded: key code and function text.
constexpr ListItem kInitialButtons[] = {{106, 0}, {107, 2}, {108, 1}, {109, 3}, {110, 4}, {151, 7}};

}  // namespace

void KeyPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  auto& keys = Add<ButtonList>(KeyId::kButtons, Rect{20, 20, 320, 420});
  int n = 1;
  for (const ListItem& b : kInitialButtons) keys.AddItem(LanText(103) + u" " + ToU16(n++), LanText(b.text), b.value);
  Add<MousePicture>(KeyId::kPicture, Rect{340, 20, 700, 560});
  Add<MButton>(KeyId::kRestoreAll, Rect{20, 440, 220, 476}, 102).SetImage(u"img_button.png", 4);

  panel_ = &Add<MTabLayout>(KeyId::kPanel, Rect{720, 10, 1100, 660}, 0, nullptr, Route::kUnrouted);
  AddArea<CArea>(KeyId::kPanelArea, Rect{0, 0, 380, 650}, 0, panel_);
  AddArea<MText>(KeyId::kPanelCaption, Rect{16, 10, 300, 40}, 0, panel_);  // caption: the selected button's name
  Tooltip(Add<CImageButton>(KeyId::kPanelClose, Rect{336, 12, 364, 40}, 0, panel_), 104);

  auto family = [&](KeyId label_id, int label_text, KeyId list_id, int top, const ListItem* items, size_t count,
                    int first) -> RadioComboBox& {
    AddArea<MText>(label_id, Rect{16, top, 150, top + 30}, label_text, panel_);
    auto& list = Add<RadioComboBox>(list_id, Rect{150, top, 364, top + 30}, 0, panel_);
    list.SetGroup(u"KEYFUNC");
    for (size_t i = 0; i < count; ++i) list.AddItem(LanText(items[i].text), items[i].value);
    if (count) list.SetCurSel(first);
    return list;
  };
  auto& mouse_buttons =
      family(KeyId::kMouseButtonsLabel, 105, KeyId::kMouseButtons, 60, kMouseButtons, std::size(kMouseButtons), 0);
  family(KeyId::kMultimediaLabel, 116, KeyId::kMultimedia, 100, kMultimedia, std::size(kMultimedia), 3);
  family(KeyId::kKeyboardLabel, 125, KeyId::kKeyboard, 140, nullptr, 0, 0);
  family(KeyId::kShortcutsLabel, 126, KeyId::kShortcuts, 180, kShortcuts, std::size(kShortcuts), 2);
  auto& dpi = family(KeyId::kDpiLabel, 140, KeyId::kDpi, 220, nullptr, 0, 0);
  dpi.AddItem(LanText(142), 3);
  dpi.AddItem(u"DPI +", 1);
  dpi.AddItem(u"DPI -", 2);
  dpi.SetCurSel(0);
  family(KeyId::kSpecialLabel, 150, KeyId::kSpecial, 260, kSpecial, std::size(kSpecial), 0);
  mouse_buttons.SetCheck(1);

  AddArea<MText>(KeyId::kMacroLabel, Rect{16, 300, 150, 330}, 160, panel_);
  Add<MButton>(KeyId::kMacro, Rect{150, 300, 364, 330}, 11, panel_).SetImage(u"img_button.png", 4);
  AddArea<MText>(KeyId::kFireLabel, Rect{16, 340, 150, 370}, 182, panel_);
  Add<MButton>(KeyId::kFire, Rect{150, 340, 364, 370}, 11, panel_).SetImage(u"img_button.png", 4);
  Add<MButton>(KeyId::kDisable, Rect{150, 380, 364, 410}, 139, panel_).SetImage(u"img_button.png", 4);

  // Keyboard-key panel (hidden until opened).
  key_panel_.push_back(&AddArea<CArea>(KeyId::kKeyPanel, Rect{10, 430, 370, 640}, 0, panel_));
  auto& close_keys = Add<CImageButton>(KeyId::kKeyPanelClose, Rect{336, 436, 364, 464}, 0, panel_);
  Tooltip(close_keys, 183);
  key_panel_.push_back(&close_keys);
  auto& capture = Add<MEdit>(KeyId::kKeyCapture, Rect{20, 470, 360, 505}, 0, panel_, Route::kEveryKind);
  capture.SetHint(LanText(162));
  capture.SetReadOnly(true);
  key_panel_.push_back(&capture);
  const char16_t* toggles[] = {u"Ctrl", u"Win", u"Alt", u"Shift"};
  for (int i = 0; i < 4; ++i) {
    // Their state is read when the key is assigned.
    auto& t = Add<ToggleButton>(IdAt(KeyId::kCtrl, i), Rect{20 + i * 86, 515, 100 + i * 86, 550}, 0, panel_,
                                Route::kNoAction);
    t.SetTitle(toggles[i]);
    key_panel_.push_back(&t);
  }
  auto& key_ok = Add<MButton>(KeyId::kKeyOk, Rect{130, 590, 250, 625}, 38, panel_);
  key_ok.SetImage(u"img_button.png", 4);
  key_panel_.push_back(&key_ok);

  // Two-value panel (hidden until opened).
  value_panel_.push_back(&AddArea<CArea>(KeyId::kValuePanel, Rect{10, 430, 370, 640}, 0, panel_));
  auto& first = Add<NumberEdit>(KeyId::kFirstValue, Rect{20, 480, 180, 515}, 0, panel_, Route::kEveryKind);
  auto& second = Add<NumberEdit>(KeyId::kSecondValue, Rect{200, 480, 360, 515}, 0, panel_, Route::kEveryKind);
  first.SetTitle(u"1");
  second.SetTitle(u"5");
  value_panel_.push_back(&first);
  value_panel_.push_back(&second);
  auto& value_ok = Add<MButton>(KeyId::kValueOk, Rect{130, 590, 250, 625}, 38, panel_);
  value_ok.SetImage(u"img_button.png", 4);
  value_panel_.push_back(&value_ok);
  auto& close_values = Add<CImageButton>(KeyId::kValuePanelClose, Rect{336, 436, 364, 464}, 0, panel_);
  Tooltip(close_values, 183);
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
