#pragma once
// The buttons page: the button list (68) and the mouse picture (108) with the
// model's buttons, the restore-all button (67) and the function panel (inner
// panel 51) with the family lists, the keyboard-key panel (90..98) and the
// two-value panel (99..107). Every choice is stored for the current profile
// at once and the key table (with the macro, for a macro) is queued for the
// mouse; the first button keeps its click.
#include <array>
#include <string>
#include <vector>

#include "pages/page.h"
#include "protocol/key_codes.h"
#include "store/records.h"

namespace rodent {

enum class KeyId : int {
  kPanel = 51,  // the inner panel of the function lists
  kRestoreAll = 67,
  kButtons = 68,
  kPanelArea = 69,
  kPanelCaption = 70,
  kRestoreButton = 71,  // restores the selected button's default
  kMouseButtonsLabel = 72,
  kMouseButtons = 73,
  kMultimediaLabel = 74,
  kMultimedia = 75,
  kMacrosLabel = 76,
  kMacros = 77,
  kShortcutsLabel = 78,
  kShortcuts = 79,
  kDpiLabel = 80,
  kDpi = 81,
  kSpecialLabel = 82,
  kSpecial = 83,
  kKeyboardKeyLabel = 84,
  kKeyboardKey = 85,  // opens the keyboard-key panel
  kTwoValueLabel = 86,
  kTwoValue = 87,  // opens the two-value panel
  kDisable = 89,
  kKeyPanel = 90,
  kKeyPanelClose = 91,
  kKeyCaptureLabel = 92,
  kKeyCapture = 93,
  kCtrl = 94,  // the modifier toggles 94..97: Ctrl, Win, Alt, Shift
  kWin = 95,
  kAlt = 96,
  kShift = 97,
  kKeyOk = 98,
  kValuePanel = 99,
  kValuePanelCaption = 100,
  kFirstValueLabel = 101,
  kFirstValue = 102,
  kSecondValueLabel = 104,
  kSecondValue = 105,
  kValueOk = 106,
  kValuePanelClose = 107,
  kPicture = 108,
};
template <>
inline constexpr bool kControlIdEnum<KeyId> = true;

class KeyPage final : public Page {
 public:
  static constexpr int kPageId = 50;

  using Page::Page;
  void Build(MTabLayout& layout) override;
  void Layout(Rect page_client, float scale) override;
  void ApplyTexts() override;
  // Page refresh: after a read, a profile switch and a restore of all buttons.
  void Refresh() override;
  // The function panel of the current button.
  void RefreshFunctionPanel();
  // The model's picture, its buttons with their label lines, and the button
  // list sized to them (UI thread).
  void ShowModel(const DeviceDescription& description);
  // The macro list (control 77) from the settings file.
  void FillMacroList();
  // After macros were made, renamed, deleted or imported on the macro page:
  // the macro list and the buttons' texts follow, the selected button and its
  // panel stay as the user left them.
  void OnMacrosChanged();
  // A key event of the window (the handle of a raw-input message): while the
  // capture field has the focus, a key press becomes the captured key. True
  // when it was taken.
  bool OnRawKey(LParam handle);

  // The physical key number of the selected button (key probe), -1 for none.
  int SelectedKeyNumber() const { return -1; }
  int current_key_code() const { return current_key_; }
  int captured_key() const { return captured_vk_; }
  bool capturing() const { return capturing_; }

 private:
  int OnControl(int id, int kind, WParam w, LParam l) override;

  // The first button (key code 0) keeps its function: true (after the
  // notice) when the current button is it.
  bool PrimaryGuard();
  void SelectButton(int index, bool from_picture);
  void AssignFromList(KeyId list_id);
  void OpenKeyPanel();
  void OpenValuePanel();
  void KeyPanelOk();
  void ValuePanelOk();
  void Disable();
  void RestoreButton();
  void RestoreAll();
  void StartCapture();
  void StopCapture();
  void ClampField(KeyId id);
  void ShowKeyPanel(bool shown);
  void ShowValuePanel(bool shown);
  // Stores `record`, shows its text in the button list and queues the key
  // table for the mouse (with the macro `macro_id` first, when given).
  void StoreAndQueue(KeyAssignment record, int macro_id = 0);
  void QueueKeyTable(int macro_slot = -1, int macro_id = 0);
  KeyAssignment NewRecord() const;
  void ShowDefaults();
  void FillFamilyTexts();
  void PlaceButtonList(size_t count);
  RadioComboBox* FamilyList(int family) const;

  MTabLayout* panel_ = nullptr;
  ButtonList* buttons_ = nullptr;
  MousePicture* picture_ = nullptr;
  MButton* restore_all_ = nullptr;
  MText* caption_ = nullptr;
  std::array<RadioComboBox*, 10> families_{};  // by family number
  MEdit* capture_ = nullptr;
  std::array<ToggleButton*, 4> toggles_{};  // Ctrl, Win, Alt, Shift
  NumberEdit* first_ = nullptr;
  NumberEdit* second_ = nullptr;
  std::vector<MControl*> key_panel_;
  std::vector<MControl*> value_panel_;
  std::vector<DeviceButton> model_buttons_;  // the shown model's buttons (UI thread)

  // UI thread only.
  int current_key_ = 0;
  int captured_vk_ = 0;
  std::u16string captured_name_;
  bool capturing_ = false;
  KeyEventTranslator translator_;
};

}  // namespace rodent
