#pragma once
// The headless user: drives windows as a person would.  Each action goes
// through the control's User...() operation (the same one the Qt view calls),
// so it reaches MDialog::OnMessage with the same id and kind; then the loop
// runs until idle.  An action on a missing, hidden or disabled control does
// nothing and returns false.  UI thread (the test's thread).
#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_types.h"

namespace rodent {

class HeadlessBackend;
class MControl;
class MDialog;

class HeadlessUser {
 public:
  explicit HeadlessUser(HeadlessBackend& backend) : backend_(backend) {}

  // Buttons, check boxes (toggle), radio buttons, colour buttons, image buttons.
  bool Click(MDialog& dlg, ControlId id);
  // Combo boxes, lists, tab column, device list, report rates, button list,
  // mouse picture labels, record list, DPI stages: select line `index`.
  bool Select(MDialog& dlg, ControlId id, int index);
  // Selects the first item with this data (combo boxes and lists).
  bool SelectData(MDialog& dlg, ControlId id, int64_t data);
  // The colour square of DPI stage `index` (kind 9).
  bool ClickDpiColor(MDialog& dlg, ControlId id, int index);
  // Types a value into DPI stage `index` and commits it (kinds 30, 29).
  bool EditDpiStage(MDialog& dlg, ControlId id, int index, const std::u16string& text);
  // Edits: focus (30), each text change (26), Enter (2), leaving (29).
  bool Focus(MDialog& dlg, ControlId id);
  bool SetText(MDialog& dlg, ControlId id, const std::u16string& text);
  bool PressEnter(MDialog& dlg, ControlId id);
  bool Leave(MDialog& dlg, ControlId id);
  // Focus, type `text`, leave: kinds 30, 26, 29.
  bool TypeAndLeave(MDialog& dlg, ControlId id, const std::u16string& text);
  // Lists (MacroList, EditableList, EventList): in-place edit of line `index`
  // ending with `text` (kinds 30 then 29).
  bool EditItem(MDialog& dlg, ControlId id, int index, const std::u16string& text);
  // Right click on list line `index` (kind 5).
  bool RightClickItem(MDialog& dlg, ControlId id, int index);
  // Sliders: drag through `positions` (kind 8 each), then release (kind 2).
  bool DragSlider(MDialog& dlg, ControlId id, const std::vector<int>& positions);
  // Palette: pick `color` (kind 27) and release (kind 2).
  bool PickColor(MDialog& dlg, ControlId id, ColorRef color);
  // Keys (Windows virtual-key codes): delivered to the raw-keyboard window.
  bool PressKey(int vk);
  bool ReleaseKey(int vk);
  bool TapKey(int vk);
  // The window loses / gains activation (OnNcActivate).
  void Deactivate(MDialog& dlg);
  void Activate(MDialog& dlg);

  // Runs posted work and due timers; moves the fake clock.
  void RunUntilIdle();
  void AdvanceMs(int64_t ms);

  // The control if the user could act on it now (exists, shown, enabled).
  static MControl* Reachable(MDialog& dlg, ControlId id);

 private:
  bool Done(bool ok);
  HeadlessBackend& backend_;
};

}  // namespace rodent
