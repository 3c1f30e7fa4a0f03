/*
 * Builds the keys page and handles a few of its control events. Build fills the page layout with
 * the button list, the mouse picture and the restore button. It then creates an inner MTabLayout
 * that holds the caption, the function family lists, some buttons and two overlapping sub-panels,
 * and it hides both sub-panels before returning. OnControl finds controls again by id through the
 * host window, so it relies on Build having run. It filters event kinds per id and closes a
 * sub-panel when that panel's close button is clicked.
 */
#include "features/key_page.h"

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
  auto* keys = dynamic_cast<ButtonList*>(Add(u"ButtonList", 68, Rect{20, 20, 320, 420}));
  if (keys) {
    int n = 1;
    for (const ListItem& b : kInitialButtons) {
      // Titles count from 1, so the first row is LanText(103) + " 1", with LanText(106) beside it
      // and value 0.
      keys->AddItem(LanText(103) + u" " + ToU16(n++), LanText(b.text), b.value);
    }
  }
  Add(u"MousePicture", 108, Rect{340, 20, 700, 560});
  if (auto* restore = Add(u"MButton", 67, Rect{20, 440, 220, 476}, 102)) restore->SetImage(u"img_button.png", 4);

  // Everything that follows goes on this inner panel; if it cannot be created, Build stops and no
  // family list or sub-panel is made.
  panel_ = dynamic_cast<MTabLayout*>(Add(u"MTabLayout", kPanelId, Rect{720, 10, 1100, 660}));
  if (!panel_) return;
  AddArea(u"CArea", 69, Rect{0, 0, 380, 650}, 0, panel_);
  AddArea(u"MText", 70, Rect{16, 10, 300, 40}, 0, panel_);  // caption: the selected button's name
  Tooltip(Add(u"CImageButton", 71, Rect{336, 12, 364, 40}, 0, panel_), 104);

  // Adds one family row at `top`: a label from x 16 to 150 and a list from 150 to 364, both 30
  // high, with rows 40 apart. `first` is an index into `items` and is applied only when the list
  // has items, so the empty lists 77 and 81 skip SetCurSel.
  auto family = [&](int label_id, int label_text, int list_id, int top, const ListItem* items, size_t n,
                    int first) {
    AddArea(u"MText", label_id, Rect{16, top, 150, top + 30}, label_text, panel_);
    auto* list = dynamic_cast<RadioComboBox*>(Add(u"RadioComboBox", list_id, Rect{150, top, 364, top + 30}, 0, panel_));
    if (!list) return;
    list->SetGroup(u"KEYFUNC");
    for (size_t i = 0; i < n; ++i) list->AddItem(LanText(items[i].text), items[i].value);
    if (n) list->SetCurSel(first);
  };
  family(72, 105, 73, 60, kMouseButtons, std::size(kMouseButtons), 0);
  // Index 3 preselects {120, 1}; the shortcut row below starts at index 2, which is {129, 3}.
  family(74, 116, 75, 100, kMultimedia, std::size(kMultimedia), 3);
  family(76, 125, 77, 140, nullptr, 0, 0);
  family(78, 126, 79, 180, kShortcuts, std::size(kShortcuts), 2);
  family(80, 140, 81, 220, nullptr, 0, 0);
  // List 81 is created empty by the call above and is filled here instead: LanText(142) with value
  // 3, then DPI + (1) and DPI - (2), starting on the first.
  if (auto* dpi = FindAs<RadioComboBox>(81)) {
    dpi->AddItem(LanText(142), 3);
    dpi->AddItem(u"DPI +", 1);
    dpi->AddItem(u"DPI -", 2);
    dpi->SetCurSel(0);
  }
  family(82, 150, 83, 260, kSpecial, std::size(kSpecial), 0);
  if (auto* c = FindAs<RadioComboBox>(73)) c->SetCheck(1);

  AddArea(u"MText", 84, Rect{16, 300, 150, 330}, 160, panel_);
  Add(u"MButton", 85, Rect{150, 300, 364, 330}, 11, panel_)->SetImage(u"img_button.png", 4);
  AddArea(u"MText", 86, Rect{16, 340, 150, 370}, 182, panel_);
  Add(u"MButton", 87, Rect{150, 340, 364, 370}, 11, panel_)->SetImage(u"img_button.png", 4);
  Add(u"MButton", 89, Rect{150, 380, 364, 410}, 139, panel_)->SetImage(u"img_button.png", 4);

  // Keyboard-key panel (hidden until opened).
  AddArea(u"CArea", 90, Rect{10, 430, 370, 640}, 0, panel_)->SetVisible(false);
  auto* close_keys = Add(u"CImageButton", 91, Rect{336, 436, 364, 464}, 0, panel_);
  Tooltip(close_keys, 183);
  auto* capture = dynamic_cast<MEdit*>(Add(u"MEdit", 93, Rect{20, 470, 360, 505}, 0, panel_));
  if (capture) {
    capture->SetHint(LanText(162));
    capture->SetReadOnly(true);
  }
  const char16_t* toggles[] = {u"Ctrl", u"Win", u"Alt", u"Shift"};
  for (int i = 0; i < 4; ++i) {
    // Toggles 94..97 are 80 wide and 86 apart, at x 20, 106, 192 and 278.
    if (auto* t = dynamic_cast<MControlFont*>(Add(u"ToggleButton", 94 + i, Rect{20 + i * 86, 515, 100 + i * 86, 550}, 0, panel_))) {
      t->SetTitle(toggles[i]);
    }
  }
  Add(u"MButton", 98, Rect{130, 590, 250, 625}, 38, panel_)->SetImage(u"img_button.png", 4);

  // Two-value panel (hidden until opened).
  AddArea(u"CArea", 99, Rect{10, 430, 370, 640}, 0, panel_);
  auto* first = dynamic_cast<MEdit*>(Add(u"NumberEdit", 102, Rect{20, 480, 180, 515}, 0, panel_));
  auto* second = dynamic_cast<MEdit*>(Add(u"NumberEdit", 105, Rect{200, 480, 360, 515}, 0, panel_));
  if (first) first->SetTitle(u"1");
  if (second) second->SetTitle(u"5");
  Add(u"MButton", 106, Rect{130, 590, 250, 625}, 38, panel_)->SetImage(u"img_button.png", 4);
  Tooltip(Add(u"CImageButton", 107, Rect{336, 436, 364, 464}, 0, panel_), 183);
  // Both sub-panels share the rectangle {10, 430, 370, 640}. This loop hides every control of
  // both, including area 99, which is not hidden when it is created.
  for (int id : {90, 91, 93, 94, 95, 96, 97, 98, 99, 102, 105, 106, 107}) {
    if (MControl* c = Find(id)) c->SetVisible(false);
  }
}

// Returns 1 for handled. Ids 93, 102 and 105 count as handled only for the listed kinds and give 0
// for any other kind; every other id gives 1 whatever the kind.
int KeyPage::OnControl(int id, int kind, WParam, LParam) {
  // Edit fields take only focus and commit events; clicks on the rest.
  if (id == 93) return kind == msg::kEditEntered || kind == msg::kEditLeft;
  if (id == 102 || id == 105) return kind == msg::kEditLeft;
  // Close button 91 hides the keyboard-key sub-panel and 107 hides the two-value one, using the
  // same id sets that Build hides.
  if (id == 91) {
    for (int c : {90, 91, 93, 94, 95, 96, 97, 98}) {
      if (MControl* ctl = Find(c)) ctl->SetVisible(false);
    }
  } else if (id == 107) {
    for (int c : {99, 102, 105, 106, 107}) {
      if (MControl* ctl = Find(c)) ctl->SetVisible(false);
    }
  }
  return 1;
}

void KeyPage::Refresh() {}

void KeyPage::RefreshFunctionPanel() {}

}  // namespace rodent
