/*
 * Lets the user give each mouse button a function. The button list and the mouse picture are kept
 * selecting the same button, whose key code is current_key_. A side panel holds one radio list per
 * function family, plus keyboard-key and two-value sub-panels. Each choice becomes a KeyAssignment
 * for the device's current profile on layer 0, saved through host_.Db(). On success a key-table
 * write task is queued for the device. ShowModel replaces the six initial buttons with the model's
 * own. Refresh reloads the defaults and stored rows whenever the profile or device changes.
 */
#include "pages/key_page.h"

#include <algorithm>
#include <tuple>

#include "common/text.h"
#include "common/texts.h"
#include "device/device_worker.h"
#include "store/key_functions.h"
#include "store/settings_db.h"
#include "store/value_rules.h"
#include "ui/key_input.h"
#include "ui/message_box.h"

namespace rodent {
namespace {

constexpr TextId kNoticeText{175};
constexpr TextId kNoticeTitle{177};
constexpr TextId kRestoreAsk{170};
constexpr TextId kRestoreTitle{171};
constexpr TextId kKeyboardKeyText{160};
constexpr TextId kMacrosText{125};
constexpr TextId kTwoValueText{182};

// Native key codes to virtual keys for the toolkit (left and right modifiers
// told apart), when no other part of the program installed a translator.
class NativeKeyTranslator final : public KeyTranslator {
 public:
  int NativeToVk(uint32_t native_code, uint32_t keysym) override { return table_.NativeToVk(native_code, keysym); }
  uint32_t VkToNative(int vk) override { return table_.VkToNative(vk); }

 private:
  NativeKeyTable table_;
};

// The translator is a single static instance. It is installed only when no translator is set, so
// one installed elsewhere keeps precedence. StartCapture calls this every time.
void InstallKeyTranslator() {
  static NativeKeyTranslator translator;
  if (!CurrentKeyTranslator()) SetKeyTranslator(&translator);
}

// The family lists by control, in the order the panel shows them.
struct FamilyRow {
  KeyId label;
  TextId label_text;
  KeyId list;
  int family;
};
// The row order fixes the panel's layout, 40 pixels per row from y 60. Each row's family number is
// also its index in families_.
constexpr FamilyRow kFamilyRows[] = {
    {KeyId::kMouseButtonsLabel, TextId{105}, KeyId::kMouseButtons, kKeyMouseButton},
    {KeyId::kMultimediaLabel, TextId{116}, KeyId::kMultimedia, kKeyMultimedia},
    {KeyId::kMacrosLabel, kMacrosText, KeyId::kMacros, kKeyMacro},
    {KeyId::kShortcutsLabel, TextId{126}, KeyId::kShortcuts, kKeyShortcut},
    {KeyId::kDpiLabel, TextId{140}, KeyId::kDpi, kKeyDpi},
    {KeyId::kSpecialLabel, TextId{150}, KeyId::kSpecial, kKeySpecial},
};

// Ids not in the table give 0.
int FamilyOf(KeyId list) {
  for (const FamilyRow& r : kFamilyRows) {
    if (r.list == list) return r.family;
  }
  return 0;
}

// The six buttons shown before a model's description is loaded: the function
// the mouse gives each key code from the factory (key code 1 is the right
// button, 2 the wheel, 3 back, 4 forward) and the key code.
struct InitialButton {
  TextId func;
  int key_code;
};
// Build names these "Button 1" to "Button 6" in this order.
constexpr InitialButton kInitialButtons[] = {{TextId{106}, 0}, {TextId{108}, 2}, {TextId{107}, 1},
                                             {TextId{110}, 3}, {TextId{109}, 4}, {TextId{151}, 7}};

constexpr int kListLeft = 20, kListTop = 20, kListWidth = 300;
constexpr int kListRowHeight = 46;  // the view's row of a button: name over function
constexpr int kListPadding = 8;
constexpr int kPictureLeft = 340, kPictureTop = 20;
constexpr int kPictureWidth = 360, kPictureHeight = 540;

}  // namespace

void KeyPage::Build(MTabLayout& layout) {
  layout_ = &layout;
  buttons_ = &Add<ButtonList>(KeyId::kButtons, Rect{kListLeft, kListTop, kListLeft + kListWidth, 420});
  int n = 1;
  for (const InitialButton& b : kInitialButtons) {
    buttons_->AddItem(LanText(text::kButton) + u" " + ToU16(n++), LanText(b.func), b.key_code);
  }
  picture_ = &Add<MousePicture>(KeyId::kPicture,
                                Rect{kPictureLeft, kPictureTop, kPictureLeft + kPictureWidth, kPictureTop + kPictureHeight});
  restore_all_ = &Add<MButton>(KeyId::kRestoreAll, Rect{20, 440, 220, 476}, text::kRestoreAllButtons);
  restore_all_->SetImage(u"img_button.png", 4);
  // Resizes the list to six rows: its bottom becomes 20 + 8 + 6 × 46 = 304, and the restore-all
  // button moves to 324..360.
  PlaceButtonList(std::size(kInitialButtons));

  panel_ = &Add<MTabLayout>(KeyId::kPanel, Rect{720, 10, 1100, 660}, TextId::kNone, nullptr, Route::kUnrouted);
  AddArea<CArea>(KeyId::kPanelArea, Rect{0, 0, 380, 650}, TextId::kNone, panel_);
  caption_ = &AddArea<MText>(KeyId::kPanelCaption, Rect{16, 10, 300, 40}, TextId::kNone, panel_);
  auto& restore = Add<CImageButton>(KeyId::kRestoreButton, Rect{336, 12, 364, 40}, TextId::kNone, panel_);
  restore.SetImage(u"btn_reset.png", 4);
  Tooltip(restore, text::kClosePanel);  // text 104: restore this button's default

  int top = 60;
  for (const FamilyRow& row : kFamilyRows) {
    AddArea<MText>(row.label, Rect{16, top, 150, top + 30}, row.label_text, panel_);
    auto& list = Add<RadioComboBox>(row.list, Rect{150, top, 364, top + 30}, TextId::kNone, panel_);
    // Every family list gets the same group name, KEYFUNC.
    list.SetGroup(u"KEYFUNC");
    families_[static_cast<size_t>(row.family)] = &list;
    for (const KeyChoice& c : FamilyChoices(row.family)) list.AddItem(ChoiceText(c), c.value);
    // An empty family list gets no selection.
    if (list.GetCount() > 0) list.SetCurSel(FamilyFirstShown(row.family));
    top += 40;
  }
  families_[kKeyMouseButton]->SetCheck(1);

  AddArea<MText>(KeyId::kKeyboardKeyLabel, Rect{16, 300, 150, 330}, kKeyboardKeyText, panel_);
  Add<MButton>(KeyId::kKeyboardKey, Rect{150, 300, 364, 330}, text::kSet, panel_).SetImage(u"img_button.png", 4);
  AddArea<MText>(KeyId::kTwoValueLabel, Rect{16, 340, 150, 370}, kTwoValueText, panel_);
  Add<MButton>(KeyId::kTwoValue, Rect{150, 340, 364, 370}, text::kSet, panel_).SetImage(u"img_button.png", 4);
  Add<MButton>(KeyId::kDisable, Rect{150, 380, 364, 410}, text::kDisable, panel_).SetImage(u"img_button.png", 4);

  // Keyboard-key panel (hidden until opened).
  key_panel_.push_back(&AddArea<CArea>(KeyId::kKeyPanel, Rect{10, 430, 370, 640}, TextId::kNone, panel_));
  key_panel_.push_back(&AddArea<MText>(KeyId::kKeyCaptureLabel, Rect{20, 436, 300, 464}, kKeyboardKeyText, panel_));
  auto& close_keys = Add<CImageButton>(KeyId::kKeyPanelClose, Rect{336, 436, 364, 464}, TextId::kNone, panel_);
  close_keys.SetImage(u"btn_close.png", 4);
  Tooltip(close_keys, text::kCloseKeys);
  key_panel_.push_back(&close_keys);
  // The field is read-only because the key comes from raw key events, not from typing.
  capture_ = &Add<MEdit>(KeyId::kKeyCapture, Rect{20, 470, 360, 505}, TextId::kNone, panel_, Route::kEveryKind);
  capture_->SetHint(LanText(text::kPressAKey));
  capture_->SetReadOnly(true);
  key_panel_.push_back(capture_);
  const char16_t* toggles[] = {u"Ctrl", u"Win", u"Alt", u"Shift"};
  for (int i = 0; i < 4; ++i) {
    // Their state is read when the key is assigned.
    auto& t = Add<ToggleButton>(IdAt(KeyId::kCtrl, i), Rect{20 + i * 86, 515, 100 + i * 86, 550}, TextId::kNone, panel_,
                                Route::kNoAction);
    t.SetTitle(toggles[i]);
    toggles_[static_cast<size_t>(i)] = &t;
    key_panel_.push_back(&t);
  }
  auto& key_ok = Add<MButton>(KeyId::kKeyOk, Rect{130, 590, 250, 625}, text::kOk, panel_);
  key_ok.SetImage(u"img_button.png", 4);
  key_panel_.push_back(&key_ok);

  // Two-value panel (hidden until opened).
  value_panel_.push_back(&AddArea<CArea>(KeyId::kValuePanel, Rect{10, 430, 370, 640}, TextId::kNone, panel_));
  value_panel_.push_back(&AddArea<MText>(KeyId::kValuePanelCaption, Rect{20, 436, 300, 464}, kTwoValueText, panel_));
  // Each field has its label above it (what a screen reader names it by).
  for (const auto& [id, text, left] : {std::tuple{KeyId::kFirstValueLabel, text::kFirstValue, 20},
                                       std::tuple{KeyId::kSecondValueLabel, text::kSecondValue, 200}}) {
    auto& label = AddArea<MText>(id, Rect{left, 470, left + 160, 494}, text, panel_);
    label.SetFontSize(12);
    value_panel_.push_back(&label);
  }
  first_ = &Add<NumberEdit>(KeyId::kFirstValue, Rect{20, 498, 180, 533}, TextId::kNone, panel_, Route::kEveryKind);
  second_ = &Add<NumberEdit>(KeyId::kSecondValue, Rect{200, 498, 360, 533}, TextId::kNone, panel_, Route::kEveryKind);
  first_->SetTitle(u"1");
  second_->SetTitle(u"5");
  value_panel_.push_back(first_);
  value_panel_.push_back(second_);
  auto& value_ok = Add<MButton>(KeyId::kValueOk, Rect{130, 590, 250, 625}, text::kOk, panel_);
  value_ok.SetImage(u"img_button.png", 4);
  value_panel_.push_back(&value_ok);
  auto& close_values = Add<CImageButton>(KeyId::kValuePanelClose, Rect{336, 436, 364, 464}, TextId::kNone, panel_);
  close_values.SetImage(u"btn_close.png", 4);
  Tooltip(close_values, text::kCloseKeys);
  value_panel_.push_back(&close_values);
  // Hiding also unchecks the toggles and resets the fields to 1 and 5.
  ShowKeyPanel(false);
  ShowValuePanel(false);
}

// Every position is fixed, so the page size and scale are ignored.
void KeyPage::Layout(Rect, float) {}

void KeyPage::PlaceButtonList(size_t count) {
  // A count of 0 is treated as 1 row, giving a bottom of 74.
  const int bottom = kListTop + kListPadding + kListRowHeight * static_cast<int>(std::max<size_t>(count, 1));
  if (buttons_) buttons_->SetRect(Rect{kListLeft, kListTop, kListLeft + kListWidth, bottom});
  if (restore_all_) restore_all_->SetRect(Rect{kListLeft, bottom + 20, kListLeft + 200, bottom + 56});
}

RadioComboBox* KeyPage::FamilyList(int family) const {
  if (family < 0 || family >= static_cast<int>(families_.size())) return nullptr;
  return families_[static_cast<size_t>(family)];
}

// --- Texts --------------------------------------------------------------------------

void KeyPage::FillFamilyTexts() {
  for (const FamilyRow& row : kFamilyRows) {
    RadioComboBox* list = FamilyList(row.family);
    if (!list) continue;
    for (const KeyChoice& c : FamilyChoices(row.family)) {
      // Only items found by their data value are renamed, so the selection and the order stay as
      // they are.
      const int index = list->FindData(c.value);
      if (index >= 0) list->SetItemText(index, ChoiceText(c));
    }
  }
}

void KeyPage::ApplyTexts() {
  Page::ApplyTexts();
  FillFamilyTexts();
  if (capture_) capture_->SetHint(LanText(text::kPressAKey));
  // The button names: the model's text numbers, or "Button N".
  if (buttons_) {
    // The items are copied before the list is cleared, and the selection is restored after the
    // rebuild.
    const auto items = buttons_->GetItems();
    const int selected = buttons_->GetSelectItem();
    buttons_->DeleteAllItems();
    for (size_t i = 0; i < items.size(); ++i) {
      // The model's text number wins. Without a model, the name is "Button N" in the new language.
      // Otherwise the name already shown is kept.
      const std::u16string name = i < model_buttons_.size() && model_buttons_[i].name_text > 0
                                      ? LanText(TextId{model_buttons_[i].name_text})
                                      : (model_buttons_.empty() ? LanText(text::kButton) + u" " + ToU16(int(i) + 1)
                                                                : items[i].name);
      buttons_->AddItem(name, items[i].desc, items[i].key_value);
    }
    buttons_->SetSelectItem(selected);
  }
  // Before any model is loaded the picture has no items to rename.
  if (picture_ && !model_buttons_.empty()) {
    const auto items = picture_->GetItems();
    const int selected = picture_->GetSelectItem();
    picture_->DeleteAllItems();
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& it = items[i];
      const std::u16string name = i < model_buttons_.size() && model_buttons_[i].name_text > 0
                                      ? LanText(TextId{model_buttons_[i].name_text})
                                      : it.name;
      picture_->AddItem(name, it.key_value, it.direction, it.left, it.right, it.solid ? 1 : 0);
    }
    picture_->SetSelectItem(selected);
  }
  // With nothing selected (-1), the first button's name is used.
  if (caption_ && buttons_) caption_->SetTitle(buttons_->GetItemName(std::max(buttons_->GetSelectItem(), 0)));
}

// --- The model ----------------------------------------------------------------------

void KeyPage::ShowModel(const DeviceDescription& d) {
  if (!buttons_ || !picture_) return;
  if (!d.mouse_picture.empty()) {
    picture_->SetImage(d.mouse_picture, 1);
    const Point size = picture_->ImageSize();
    // A picture whose size is unknown (1 or less) keeps its previous rectangle.
    if (size.x > 1 && size.y > 1) {
      picture_->SetRect(Rect{kPictureLeft, kPictureTop, kPictureLeft + size.x, kPictureTop + size.y});
    }
  }
  if (d.buttons.empty()) return;  // a description without buttons keeps the last ones
  // Kept so ApplyTexts can rename the buttons after a language change.
  model_buttons_ = d.buttons;
  picture_->DeleteAllItems();
  buttons_->DeleteAllItems();
  for (size_t i = 0; i < d.buttons.size(); ++i) {
    const DeviceButton& b = d.buttons[i];
    const std::u16string name = b.name_text > 0 ? LanText(TextId{b.name_text}) : b.name;
    const std::u16string func = b.func_text > 0 ? LanText(TextId{b.func_text}) : b.func_name;
    // The left and right anchor points share the button's y.
    picture_->AddItem(name, b.key_code, b.direction, Point{b.left_x, b.y}, Point{b.right_x, b.y}, b.solid ? 1 : 0);
    buttons_->AddItem(name, func, b.key_code);
  }
  picture_->SetSelectItem(0);
  buttons_->SetSelectItem(0);
  PlaceButtonList(d.buttons.size());
  current_key_ = buttons_->GetItemKeyValue(0);
  if (caption_) caption_->SetTitle(buttons_->GetItemName(0));
  if (panel_) panel_->SetVisible(true);
}

// The macro list comes from the database, not from FamilyChoices. Each item's data is the macro
// id, and its name is shown in the current language.
void KeyPage::FillMacroList() {
  RadioComboBox* list = FamilyList(kKeyMacro);
  if (!list) return;
  std::vector<MacroRecord> macros;
  host_.Db().ListMacros(macros);
  const int lcid = CurrentLanguageId();
  list->DeleteAllItems();
  for (const MacroRecord& m : macros) list->AddItem(MacroDisplayName(m.name, lcid), m.macro_id);
  if (list->GetCount() > 0) list->SetCurSel(0);
  // Without macros there is nothing to choose: the list says so by being off.
  list->SetEnabled(list->GetCount() > 0);
}

void KeyPage::OnMacrosChanged() {
  if (!buttons_) return;
  std::vector<KeyAssignment> rows;
  host_.Db().ListKeyAssignments(host_.Device().current_profile(), rows);
  const int lcid = CurrentLanguageId();
  for (const KeyAssignment& row : rows) {
    // Only layer-0 rows that point at a macro are relabelled, since a renamed macro changes only
    // their text.
    if (row.fn_layer == 0 && row.macro_type == kKeyMacro) {
      buttons_->SetItemKeyDesc(row.key_code, KeyDisplayText(row, lcid));
    }
  }
  FillMacroList();
  KeyAssignment current;
  RadioComboBox* list = FamilyList(kKeyMacro);
  // The panel marks the current button's macro again by its id, when that button holds one.
  if (list && host_.Db().GetKeyAssignment(host_.Device().current_profile(), current_key_, current) &&
      current.macro_type == kKeyMacro) {
    list->SelectData(current.macro_value);
  }
}

// --- Refreshes ----------------------------------------------------------------------

void KeyPage::ShowDefaults() {
  if (!buttons_) return;
  // Each button the model gives a default gets the default's text.
  for (const KeyAssignment& d : host_.Description().default_keys) {
    buttons_->SetItemKeyDesc(d.key_code, DefaultKeyText(d));
  }
}

void KeyPage::Refresh() {
  if (!buttons_) return;
  buttons_->SetSelectItem(0);
  if (picture_) picture_->SetSelectItem(0);
  // A negative key value from the first item is taken as key code 0.
  current_key_ = std::max(buttons_->GetItemKeyValue(0), 0);
  if (caption_) caption_->SetTitle(buttons_->GetItemName(0));
  if (panel_) panel_->SetVisible(true);
  // Defaults go first so that the stored layer-0 rows below overwrite them.
  ShowDefaults();
  std::vector<KeyAssignment> rows;
  host_.Db().ListKeyAssignments(host_.Device().current_profile(), rows);
  const int lcid = CurrentLanguageId();
  for (const KeyAssignment& row : rows) {
    if (row.fn_layer == 0) buttons_->SetItemKeyDesc(row.key_code, KeyDisplayText(row, lcid));
  }
  FillMacroList();
  RefreshFunctionPanel();
}

void KeyPage::RefreshFunctionPanel() {
  // Each call starts from a reset state: both sub-panels closed, the mouse-button list checked,
  // and the lists on their first shown choice.
  ShowKeyPanel(false);
  ShowValuePanel(false);
  RadioComboBox* mouse = FamilyList(kKeyMouseButton);
  if (!mouse) return;
  mouse->SetCheck(1);
  for (int family : {kKeyMouseButton, kKeyMultimedia, kKeyMacro, kKeyShortcut}) {
    RadioComboBox* list = FamilyList(family);
    if (list && list->GetCount() > 0) list->SetCurSel(FamilyFirstShown(family));
  }
  KeyAssignment row;
  if (!host_.Db().GetKeyAssignment(host_.Device().current_profile(), current_key_, row)) {
    // Nothing stored: the button does what the model does by default.
    const std::vector<KeyAssignment>& defaults = host_.Description().default_keys;
    const auto d = std::find_if(defaults.begin(), defaults.end(),
                                [&](const KeyAssignment& k) { return k.key_code == current_key_ && k.fn_layer == 0; });
    // With neither a stored row nor a default, the reset state stays.
    if (d == defaults.end()) return;
    row = *d;
  }
  // For example, a stored DPI row with value v resets the mouse-button list to its first item,
  // checks the DPI list and selects its item whose data is v.
  switch (row.macro_type) {
    case kKeyMouseButton:
      mouse->SelectData(row.macro_value);
      break;
    case kKeyMultimedia:
    case kKeyMacro:
    case kKeyShortcut:
    case kKeyDpi:
    case kKeySpecial:
      mouse->SetCurSel(0);
      if (RadioComboBox* list = FamilyList(row.macro_type)) {
        list->SetCheck(1);
        list->SelectData(row.macro_value);
      }
      break;
    case kKeyDisabled:
      mouse->SetCurSel(0);
      break;
    default:
      mouse->SetCheck(0);  // keyboard keys and two-value functions mark no list
      break;
  }
}

// --- Events -------------------------------------------------------------------------

int KeyPage::OnControl(int id, int kind, WParam w, LParam) {
  const KeyId key_id = static_cast<KeyId>(id);
  switch (key_id) {
    case KeyId::kButtons:
      // A pick in either view selects the same index in the other view.
      SelectButton(buttons_ ? buttons_->GetSelectItem() : -1, false);
      return 1;
    case KeyId::kPicture:
      SelectButton(picture_ ? picture_->GetSelectItem() : static_cast<int>(w), true);
      return 1;
    case KeyId::kRestoreAll:
      RestoreAll();
      return 1;
    case KeyId::kRestoreButton:
      RestoreButton();
      return 1;
    case KeyId::kMouseButtons:
    case KeyId::kMultimedia:
    case KeyId::kMacros:
    case KeyId::kShortcuts:
    case KeyId::kDpi:
    case KeyId::kSpecial:
      AssignFromList(key_id);
      return 1;
    case KeyId::kKeyboardKey:
      OpenKeyPanel();
      return 1;
    case KeyId::kTwoValue:
      OpenValuePanel();
      return 1;
    case KeyId::kDisable:
      Disable();
      return 1;
    case KeyId::kKeyCapture:
      // Only entering and leaving the field count as handled.
      if (kind == msg::kEditEntered) StartCapture();
      if (kind == msg::kEditLeft) StopCapture();
      return kind == msg::kEditEntered || kind == msg::kEditLeft;
    case KeyId::kKeyOk:
      KeyPanelOk();
      return 1;
    case KeyId::kValueOk:
      ValuePanelOk();
      return 1;
    case KeyId::kFirstValue:
    case KeyId::kSecondValue:
      // Typed values are checked when the field loses focus.
      if (kind == msg::kEditLeft) ClampField(key_id);
      return kind == msg::kEditLeft;
    case KeyId::kKeyPanelClose:
      ShowKeyPanel(false);
      return 1;
    case KeyId::kValuePanelClose:
      ShowValuePanel(false);
      return 1;
    default:
      return 1;
  }
}

// Returns true, after showing a notice, when the current key is the primary button. Every
// assigning action stops then; the two restore actions do not call this.
bool KeyPage::PrimaryGuard() {
  // The first button keeps its click, so that the mouse can always be used.
  if (!IsPrimaryButton(current_key_)) return false;
  host_.MessageBox(LanText(kNoticeText), LanText(kNoticeTitle), kMessageBoxOk);
  return true;
}

void KeyPage::SelectButton(int index, bool from_picture) {
  if (!buttons_ || !picture_) return;
  if (index < 0) {
    // Clicking empty space in the list hides the panel. Clicking empty space in the picture leaves
    // it.
    if (!from_picture && panel_) panel_->SetVisible(false);
    return;
  }
  if (from_picture) {
    buttons_->SetSelectItem(index);
    current_key_ = picture_->GetItemKeyValue(index);
  } else {
    picture_->SetSelectItem(index);
    current_key_ = buttons_->GetItemKeyValue(index);
  }
  if (caption_) caption_->SetTitle(buttons_->GetItemName(index));
  RefreshFunctionPanel();
  if (panel_) panel_->SetVisible(true);
}

// The record is for the current profile, layer 0 and the current key. Callers fill in the type,
// values and text.
KeyAssignment KeyPage::NewRecord() const {
  KeyAssignment r;
  r.profile = host_.Device().current_profile();
  r.fn_layer = 0;
  r.key_code = current_key_;
  return r;
}

void KeyPage::AssignFromList(KeyId list_id) {
  const int family = FamilyOf(list_id);
  RadioComboBox* list = FamilyList(family);
  if (!list || PrimaryGuard()) return;
  ShowKeyPanel(false);
  ShowValuePanel(false);
  // Nothing is saved when the list has no selection.
  if (list->GetCurSel() < 0) return;  // an empty macro list: nothing chosen
  KeyAssignment r = NewRecord();
  r.macro_type = family;
  // The selected item's data is the function's value, or the macro id for macros.
  r.macro_value = static_cast<int>(list->GetCurData());
  if (family == kKeyMacro) {
    // The macro's own name is kept; the list shows it in the current language.
    MacroRecord macro;
    if (!host_.Db().GetMacro(r.macro_value, macro)) {
      // The list is rebuilt without the missing macro, and nothing is stored.
      FillMacroList();  // the macro went away (rodentctl, another window)
      return;
    }
    r.macro_desc = macro.name;
    // Passing the macro id sends the macro's events along with the key table.
    StoreAndQueue(r, r.macro_value);
    return;
  }
  // The stored text is the list's current title.
  r.macro_desc = list->GetTitle();
  StoreAndQueue(r);
}

void KeyPage::StoreAndQueue(KeyAssignment record, int macro_id) {
  SettingsDb& db = host_.Db();
  const int row = db.SaveKeyAssignment(record);
  // A save with both values 0 removes the row (RestoreButton relies on this). So a result of 0 or
  // less counts as a failure only when some value was set.
  if (row <= 0 && (record.macro_value != 0 || record.macro_value2 != 0)) {
    // Nothing was kept: the mouse is not told either.
    host_.StoreFailed(db.path());
    return;
  }
  // The button's text changes only when a row was actually written. The key table is queued in
  // every case that gets past the failure check.
  if (row > 0 && buttons_) buttons_->SetItemKeyDesc(record.key_code, KeyDisplayText(record, CurrentLanguageId()));
  if (row > 0 && (record.macro_type == kKeyKeyboard || record.macro_type == kKeyTwoValue)) {
    // The function comes from a panel, not from a list: no list stays marked.
    for (RadioComboBox* list : families_) {
      if (list) list->SetCheck(0);
    }
  }
  // The key code is sent as the macro slot only together with a macro id; otherwise -1 is sent.
  QueueKeyTable(macro_id > 0 ? record.key_code : -1, macro_id);
}

void KeyPage::QueueKeyTable(int macro_slot, int macro_id) {
  DeviceTask task = MakeTask(TaskId::kWriteKeyFunctions);
  task.profile = host_.Device().current_profile();
  task.model = host_.Device().current_type();
  if (macro_id > 0) {
    // The macro's events go to the mouse before the key table names them.
    task.key_slot = macro_slot;
    task.macro_id = macro_id;
  }
  host_.Device().Queue(task);
  // A wait indication is shown after the task is queued.
  host_.ShowSaveWait();
}

// --- Keyboard-key panel -------------------------------------------------------------

void KeyPage::ShowKeyPanel(bool shown) {
  for (MControl* c : key_panel_) c->SetVisible(shown);
  // Unchecking the toggles on every show or hide means each opening starts with no modifiers.
  for (ToggleButton* t : toggles_) {
    if (t) t->SetCheck(false);
  }
}

void KeyPage::ShowValuePanel(bool shown) {
  for (MControl* c : value_panel_) c->SetVisible(shown);
  // Both fields go back to 1 and 5 on every show or hide.
  if (first_) first_->SetTitle(u"1");
  if (second_) second_->SetTitle(u"5");
}

void KeyPage::OpenKeyPanel() {
  if (PrimaryGuard()) return;
  captured_vk_ = 0;
  captured_name_.clear();
  if (capture_) capture_->SetTitle(u"");
  ShowValuePanel(false);
  ShowKeyPanel(true);
}

void KeyPage::StartCapture() {
  captured_vk_ = 0;
  captured_name_.clear();
  if (capture_) capture_->SetTitle(u"");
  // The translator is reset so that half-seen key sequences from an earlier capture are not
  // carried over.
  translator_.Reset();
  InstallKeyTranslator();
  // Key events of our window reach the page while the field has the focus.
  capturing_ = RegisterRawKeyboard(&host_.Window()) || RegisterRawKeyboard(&host_.Window());
}

void KeyPage::StopCapture() {
  capturing_ = false;
  translator_.Reset();
  // Unregistering happens only while our window is still the target, so a registration made by
  // others stays.
  if (RawKeyboardTarget() == &host_.Window()) RegisterRawKeyboard(nullptr);
}

bool KeyPage::OnRawKey(LParam handle) {
  // Returns false when not capturing or when the event cannot be read, so the caller can handle
  // the event. True means the page used it.
  if (!capturing_) return false;
  RawKeyEvent raw;
  if (!GetRawKeyEvent(handle, &raw)) return false;
  KeyEvent key;
  // While capturing, events the translator cannot turn into a key are swallowed.
  if (!translator_.FromRawKey(raw, &key)) return true;
  if (key.released || raw.autorepeat) return true;
  // Shift, Control and Alt are chosen with the toggles; the Windows keys can
  // be captured.
  if (key.key >= vk::kLeftShift && key.key <= vk::kRightAlt) return true;
  captured_vk_ = key.key;
  // The event's own name is preferred; KeyName covers keys that came without one.
  captured_name_ = key.name.empty() ? KeyName(key.key) : key.name;
  if (capture_) capture_->SetTitle(captured_name_);
  return true;
}

void KeyPage::KeyPanelOk() {
  if (PrimaryGuard()) return;
  auto checked = [&](KeyId id) {
    // The toggle is found by its id's distance from kCtrl, which matches the creation order in
    // Build.
    ToggleButton* t = toggles_[static_cast<size_t>(static_cast<int>(id) - static_cast<int>(KeyId::kCtrl))];
    return t && t->GetCheck();
  };
  int bits = 0;
  if (checked(KeyId::kShift)) bits |= modifier::kShift;
  if (checked(KeyId::kCtrl)) bits |= modifier::kCtrl;
  if (checked(KeyId::kWin)) bits |= modifier::kWin;
  if (checked(KeyId::kAlt)) bits |= modifier::kAlt;
  // The key's name is the text the field shows.
  const std::u16string key_name = capture_ ? capture_->GetTitle() : captured_name_;
  KeyAssignment r = NewRecord();
  r.macro_type = kKeyKeyboard;
  r.macro_value = captured_vk_ ? VkToHidUsage(captured_vk_) : 0;
  r.macro_value2 = bits;
  r.macro_desc = KeyboardText(bits, key_name);
  // A modifier alone is stored, for example Ctrl with no key: value 0 with the Ctrl bit. With
  // neither a key nor a modifier, nothing happens and no message appears.
  if (r.macro_value > 0 || r.macro_value2 > 0) StoreAndQueue(r);  // the panel stays open
}

// --- Two-value panel ----------------------------------------------------------------

void KeyPage::OpenValuePanel() {
  if (PrimaryGuard()) return;
  captured_vk_ = 0;
  captured_name_.clear();
  ShowKeyPanel(false);
  ShowValuePanel(true);
}

void KeyPage::ClampField(KeyId id) {
  NumberEdit* field = id == KeyId::kFirstValue ? first_ : second_;
  if (!field) return;
  // The first field allows 0..255 and the second 5..255. For example, 300 becomes 255, and 2 typed
  // in the second field becomes 5.
  const int low = id == KeyId::kFirstValue ? 0 : 5;
  const std::u16string typed = field->GetTitle();
  const int value = static_cast<int>(std::clamp<long long>(ParseDecimal(typed), low, 255));
  // The field shows the number that is stored.
  if (ToU16(value) != typed) field->SetTitle(ToU16(value));
}

void KeyPage::ValuePanelOk() {
  if (PrimaryGuard()) return;
  // The fields hold clamped values unless the user never left them.
  ClampField(KeyId::kFirstValue);
  ClampField(KeyId::kSecondValue);
  KeyAssignment r = NewRecord();
  r.macro_type = kKeyTwoValue;
  // The second field is stored as macro_value and the first as macro_value2.
  r.macro_value = static_cast<int>(ParseDecimal(second_ ? second_->GetTitle() : u"5"));
  r.macro_value2 = static_cast<int>(ParseDecimal(first_ ? first_->GetTitle() : u"1"));
  r.macro_desc = LanText(kTwoValueText);
  StoreAndQueue(r);  // the panel stays open
}

// --- Disable and restore ------------------------------------------------------------

void KeyPage::Disable() {
  if (PrimaryGuard()) return;
  ShowKeyPanel(false);
  ShowValuePanel(false);
  KeyAssignment r = NewRecord();
  r.macro_type = kKeyDisabled;
  // A nonzero value makes the save keep a row instead of removing one.
  r.macro_value = 1;
  r.macro_desc = LanText(text::kDisable);
  StoreAndQueue(r);
}

void KeyPage::RestoreButton() {
  // Restoring asks first, and it is allowed for the primary button too.
  if (host_.MessageBox(LanText(kRestoreAsk), LanText(kRestoreTitle), kMessageBoxYesNo) != Answer::kYes) return;
  KeyAssignment r = NewRecord();
  r.macro_type = kKeyMouseButton;  // both values 0: the row goes
  host_.Db().SaveKeyAssignment(r);
  KeyAssignment left;
  // The save's result is not checked. Instead the row is read back, and a row that is still there
  // means the removal failed.
  if (host_.Db().GetKeyAssignment(r.profile, r.key_code, left)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  if (buttons_) {
    // The button's text goes back to the model's default for this key, when the model has one.
    for (const KeyAssignment& d : host_.Description().default_keys) {
      if (d.key_code == current_key_) buttons_->SetItemKeyDesc(d.key_code, DefaultKeyText(d));
    }
  }
  RefreshFunctionPanel();
  QueueKeyTable();
}

void KeyPage::RestoreAll() {
  if (host_.MessageBox(LanText(kRestoreAsk), LanText(kRestoreTitle), kMessageBoxYesNo) != Answer::kYes) return;
  const int profile = host_.Device().current_profile();
  // Every stored key row of the current profile is deleted. After that the first button is
  // selected and the defaults are shown.
  if (!host_.Db().DeleteProfileKeys(profile)) {
    host_.StoreFailed(host_.Db().path());
    return;
  }
  current_key_ = buttons_ ? std::max(buttons_->GetItemKeyValue(0), 0) : 0;
  if (buttons_) buttons_->SetSelectItem(0);
  if (picture_) picture_->SetSelectItem(0);
  if (caption_ && buttons_) caption_->SetTitle(buttons_->GetItemName(0));
  ShowDefaults();
  RefreshFunctionPanel();
  QueueKeyTable();
}

}  // namespace rodent
