/*
 * Simulates a user acting on dialog controls. Each action finds its target with Reachable, casts
 * it to the control type that knows the gesture, and calls that control's User...() operation. The
 * result then passes through Done, which drains the backend's loop so posted messages and timers
 * are handled before the caller checks any state. Gestures with several steps (begin and commit an
 * edit, drag a slider, pick a colour) also drain the loop between steps, so each intermediate
 * message is handled in order. Key actions skip dialogs and go through DeliverRawKey to the
 * registered raw-keyboard window.
 */
#include "ui/headless_user.h"

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/headless_backend.h"
#include "ui/key_input.h"
#include "ui/mdialog.h"

namespace rodent {

// Several controls may share an id, and the first one that accepts input wins, so a hidden twin
// does not block a shown one. A dialog without a window gives null, so actions built on this fail
// on a destroyed dialog.
MControl* HeadlessUser::Reachable(MDialog& dlg, ControlId id) {
  if (!dlg.IsWindow()) return nullptr;
  for (MControl* c : dlg.FindControls(id))
    if (c->AcceptsInput()) return c;
  return nullptr;
}

// Drains the loop even when the action failed, so a false result still leaves no pending work
// behind. The flag is returned unchanged.
bool HeadlessUser::Done(bool ok) {
  backend_.loop().RunUntilIdle();
  return ok;
}

void HeadlessUser::RunUntilIdle() { backend_.loop().RunUntilIdle(); }
void HeadlessUser::AdvanceMs(int64_t ms) { backend_.loop().AdvanceMs(ms); }

bool HeadlessUser::Click(MDialog& dlg, ControlId id) {
  MControl* c = Reachable(dlg, id);
  // Short-circuit: UserClick is not called when nothing is reachable, but the loop is still
  // drained.
  return Done(c && c->UserClick());
}

bool HeadlessUser::Select(MDialog& dlg, ControlId id, int index) {
  MControl* c = Reachable(dlg, id);
  // Returns without draining the loop when nothing is reachable.
  if (!c) return false;
  bool ok = false;
  // The first type in this chain that matches handles the index. A reachable control of none of
  // these types leaves ok false, which is still drained and returned.
  if (auto* combo = dynamic_cast<MComboBox*>(c)) ok = combo->UserSelect(index);
  else if (auto* tab = dynamic_cast<MTabCtrl*>(c)) ok = tab->UserSelect(index);
  else if (auto* list = dynamic_cast<CListBase*>(c)) ok = list->UserSelect(index);
  else if (auto* rec = dynamic_cast<EventList*>(c)) ok = rec->UserSelect(index);
  else if (auto* dev = dynamic_cast<DeviceCardList*>(c)) ok = dev->UserSelect(index);
  else if (auto* rate = dynamic_cast<ReportRateSelector*>(c)) ok = rate->UserSelect(index);
  else if (auto* keys = dynamic_cast<ButtonList*>(c)) ok = keys->UserSelect(index);
  else if (auto* mouse = dynamic_cast<MousePicture*>(c)) ok = mouse->UserSelect(index);
  else if (auto* dpi = dynamic_cast<DPIControl*>(c)) ok = dpi->UserSelect(index);
  return Done(ok);
}

bool HeadlessUser::SelectData(MDialog& dlg, ControlId id, int64_t data) {
  MControl* c = Reachable(dlg, id);
  // FindData maps the value to an index, and Select then resolves the control again and drains the
  // loop. When the control is none of these types, false is returned without draining.
  if (auto* combo = dynamic_cast<MComboBox*>(c)) return Select(dlg, id, combo->FindData(data));
  if (auto* list = dynamic_cast<CListBase*>(c)) return Select(dlg, id, list->FindData(data));
  return false;
}

bool HeadlessUser::ClickDpiColor(MDialog& dlg, ControlId id, int index) {
  auto* dpi = dynamic_cast<DPIControl*>(Reachable(dlg, id));
  return Done(dpi && dpi->UserClickColor(index));
}

bool HeadlessUser::EditDpiStage(MDialog& dlg, ControlId id, int index, const std::u16string& text) {
  auto* dpi = dynamic_cast<DPIControl*>(Reachable(dlg, id));
  // A stage that refuses to begin editing ends the action with a drained loop and false.
  if (!dpi || !dpi->UserBeginEdit(index)) return Done(false);
  // Lets the begin-edit message be handled before the text is committed, so the two arrive in
  // order.
  backend_.loop().RunUntilIdle();
  return Done(dpi->UserCommitEdit(text));
}

bool HeadlessUser::Focus(MDialog& dlg, ControlId id) {
  MControl* c = Reachable(dlg, id);
  if (!c) return false;
  // Edits take focus through UserFocus so they send their own focus message. Other controls just
  // become the dialog's focus control.
  if (auto* edit = dynamic_cast<MEdit*>(c)) return Done(edit->UserFocus());
  c->SetFocus();
  return Done(true);
}

bool HeadlessUser::SetText(MDialog& dlg, ControlId id, const std::u16string& text) {
  auto* edit = dynamic_cast<MEdit*>(Reachable(dlg, id));
  if (!edit) return false;
  // Focusing first means the edit sees the focus gain before the text change, as with a typing
  // user. The result of UserFocus is ignored.
  if (!edit->HasFocus()) edit->UserFocus();
  return Done(edit->UserSetText(text));
}

bool HeadlessUser::PressEnter(MDialog& dlg, ControlId id) {
  auto* edit = dynamic_cast<MEdit*>(Reachable(dlg, id));
  return Done(edit && edit->UserPressEnter());
}

bool HeadlessUser::Leave(MDialog& dlg, ControlId id) {
  // Uses FindControl rather than Reachable, so a control hidden or disabled while it has focus can
  // still be left. It fails when the control does not hold focus.
  MControl* c = dlg.FindControl(id);
  if (!c || !c->HasFocus()) return false;
  // Clearing the dialog's focus calls the old control's OnFocusChanged(false), which is where
  // edits send their leave message.
  dlg.SetFocusControl(nullptr);
  return Done(true);
}

bool HeadlessUser::TypeAndLeave(MDialog& dlg, ControlId id, const std::u16string& text) {
  // Each step drains the loop itself. The first step that fails stops the chain, so a failed
  // SetText leaves the control focused.
  if (!Focus(dlg, id)) return false;
  if (!SetText(dlg, id, text)) return false;
  return Leave(dlg, id);
}

bool HeadlessUser::EditItem(MDialog& dlg, ControlId id, int index, const std::u16string& text) {
  MControl* c = Reachable(dlg, id);
  if (auto* list = dynamic_cast<CListBase*>(c)) {
    // List lines commit with no drain in between, unlike EventList below.
    if (!list->UserBeginEdit(index)) return Done(false);
    return Done(list->UserCommitEdit(text));
  }
  if (auto* rec = dynamic_cast<EventList*>(c)) {
    if (!rec->UserBeginEdit(index)) return Done(false);
    backend_.loop().RunUntilIdle();
    // An empty text keeps whatever the edit already holds, so the line is committed with its
    // current text.
    if (!text.empty()) rec->SetEditText(text);
    return Done(rec->UserCommitEdit());
  }
  return false;
}

bool HeadlessUser::RightClickItem(MDialog& dlg, ControlId id, int index) {
  auto* list = dynamic_cast<CListBase*>(Reachable(dlg, id));
  if (!list) return false;
  const Rect r = list->GetClientRect();
  // The click point is fixed 10 pixels inside the list's top-left corner, converted to screen
  // coordinates. For example, a list at client (40, 60) is clicked at client (50, 70). The line
  // itself is chosen by index, not by this point.
  return Done(list->UserRightClick(index, dlg.ClientToScreen(Point{r.left + 10, r.top + 10})));
}

bool HeadlessUser::DragSlider(MDialog& dlg, ControlId id, const std::vector<int>& positions) {
  auto* slider = dynamic_cast<CSliderBase*>(Reachable(dlg, id));
  if (!slider) return false;
  // Each position is drained before the next, so every intermediate drag message is handled. An
  // empty list goes straight to release. UserDragTo results are ignored; only the release decides
  // the result.
  for (int p : positions) {
    slider->UserDragTo(p);
    backend_.loop().RunUntilIdle();
  }
  return Done(slider->UserRelease());
}

bool HeadlessUser::PickColor(MDialog& dlg, ControlId id, ColorRef color) {
  auto* palette = dynamic_cast<MPalette*>(Reachable(dlg, id));
  // The pick is drained before the release so the two messages are handled in order.
  if (!palette || !palette->UserPick(color)) return Done(false);
  backend_.loop().RunUntilIdle();
  return Done(palette->UserRelease());
}

bool HeadlessUser::PressKey(int vk) {
  // Only vk is set. DeliverRawKey fills native_code from the installed translator, if there is
  // one.
  RawKeyEvent e;
  e.vk = vk;
  return Done(DeliverRawKey(e));
}

bool HeadlessUser::ReleaseKey(int vk) {
  RawKeyEvent e;
  e.vk = vk;
  e.released = true;
  return Done(DeliverRawKey(e));
}

bool HeadlessUser::TapKey(int vk) {
  // Both halves run even when the press is not delivered, so a release is still sent.
  const bool down = PressKey(vk);
  const bool up = ReleaseKey(vk);
  return down && up;
}

void HeadlessUser::Deactivate(MDialog& dlg) {
  // Draining makes whatever the activation change queued run before the caller checks.
  dlg.SetActive(false);
  RunUntilIdle();
}

void HeadlessUser::Activate(MDialog& dlg) {
  dlg.SetActive(true);
  RunUntilIdle();
}

}  // namespace rodent
