/*
 * Implements the list-style controls: combo boxes, radio combo boxes grouped within a dialog, tab
 * strips, an editable list and an event list of records. MComboBox, CListBase and EventList keep
 * their lines through the SelectableList helpers and share its items_, sel_ and mu_, while
 * MTabCtrl keeps its own vector. State changes under mu_, Changed() follows once the lock is
 * released, and User* methods check AcceptsInput() before emitting. Editable lists track an open
 * in-place editor with edit_index_, which is -1 when the editor is closed.
 */
#include "ui/controls_list.h"

#include <algorithm>

#include "ui/mdialog.h"

namespace rodent {
namespace {
bool InRange(int index, size_t size) { return index >= 0 && size_t(index) < size; }
}  // namespace

// --- MComboBox -------------------------------------------------------------

int MComboBox::AddItem(const std::u16string& text, int64_t data) { return InsertItem(-1, text, data); }

int MComboBox::InsertItem(int index, const std::u16string& text, int64_t data) {
  return InsertLine(index, Item{text, data}, OpenEdit::kFollows);
}

// Deleting the selected line clears the selection here; EventList instead moves it to the next
// line.
bool MComboBox::DeleteItem(int index) { return DeleteLine(index, DeletedSelection::kCleared); }

std::u16string MComboBox::GetTitle() const {
  std::lock_guard lock(mu_);
  // Shows the selected item's text, and the control's own title only when nothing is selected.
  return InRange(sel_) ? items_[size_t(sel_)].text : title_;
}

bool MComboBox::UserSelect(int index) { return UserSelectLine(index); }

// --- RadioComboBox ------------------------------------------------------------

void RadioComboBox::SetGroup(const std::u16string& group) {
  std::lock_guard lock(mu_);
  group_ = group;
}

std::u16string RadioComboBox::GetGroup() const {
  std::lock_guard lock(mu_);
  return group_;
}

void RadioComboBox::SetCheck(int checked) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    // Computed before checked_ is overwritten; any nonzero argument counts as checked.
    changed = checked_ != (checked != 0);
    checked_ = checked != 0;
  }
  // Checking this box unchecks every other RadioComboBox in the same dialog that has the same
  // non-empty group, even if this one was already checked. An empty group stays independent. The
  // inner SetCheck(0) calls do not cascade further.
  if (checked) {
    const std::u16string group = GetGroup();
    if (MDialog* dlg = GetDialog(); dlg && !group.empty()) {
      for (MControl* c : dlg->AllControls()) {
        auto* other = dynamic_cast<RadioComboBox*>(c);
        if (other && other != this && other->GetGroup() == group) other->SetCheck(0);
      }
    }
  }
  if (changed) Changed();
}

int RadioComboBox::GetCheck() const {
  std::lock_guard lock(mu_);
  return checked_ ? 1 : 0;
}

bool RadioComboBox::UserSelect(int index) {
  // The selection must succeed before the box is checked and kClick is sent.
  if (!AcceptsInput() || index < 0 || !SetCurSel(index)) return false;
  SetCheck(1);
  Emit(msg::kClick, WParam(index));
  return true;
}

// --- MTabCtrl --------------------------------------------------------------

int MTabCtrl::AddItem(const std::u16string& text, int item_id, const std::u16string& icon) {
  int at;
  {
    std::lock_guard lock(mu_);
    // New tabs start visible.
    items_.push_back(Item{text, item_id, icon, true});
    at = int(items_.size()) - 1;
  }
  Changed();
  return at;
}

void MTabCtrl::DeleteAllItems() {
  {
    std::lock_guard lock(mu_);
    items_.clear();
    sel_ = -1;
  }
  Changed();
}

int MTabCtrl::GetCount() const {
  std::lock_guard lock(mu_);
  return int(items_.size());
}

std::vector<MTabCtrl::Item> MTabCtrl::GetItems() const {
  std::lock_guard lock(mu_);
  return items_;
}

bool MTabCtrl::SetItemText(int index, const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_[size_t(index)].text = text;
  }
  Changed();
  return true;
}

int MTabCtrl::GetItemID(int index) const {
  std::lock_guard lock(mu_);
  // Answers -1 for an out-of-range index.
  return InRange(index, items_.size()) ? items_[size_t(index)].item_id : -1;
}

int MTabCtrl::FindItemID(int item_id) const {
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].item_id == item_id) return int(i);
  return -1;
}

bool MTabCtrl::SetItemVisible(int index, bool visible) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_[size_t(index)].visible = visible;
  }
  Changed();
  return true;
}

bool MTabCtrl::IsItemVisible(int index) const {
  std::lock_guard lock(mu_);
  return InRange(index, items_.size()) && items_[size_t(index)].visible;
}

bool MTabCtrl::SetSelectItem(int index, bool notify) {
  {
    std::lock_guard lock(mu_);
    // Unlike the other selectors, -1 is rejected here; only DeleteAllItems clears a tab selection.
    if (!InRange(index, items_.size())) return false;
    sel_ = index;
  }
  Changed();
  // notify lets program code send the same kClick that a user selection sends.
  if (notify) Emit(msg::kClick, WParam(index));
  return true;
}

int MTabCtrl::GetSelectItem() const {
  std::lock_guard lock(mu_);
  return sel_;
}

void MTabCtrl::SetTabCtrlVisible(bool visible) { SetVisible(visible); }

void MTabCtrl::SetItemSize(int width, int height) {
  {
    std::lock_guard lock(mu_);
    item_w_ = width;
    item_h_ = height;
  }
  Changed();
}

void MTabCtrl::SetPadding(int left, int right, int top, int bottom) {
  {
    std::lock_guard lock(mu_);
    // The arguments arrive as left, right, top, bottom but are passed to Rect as left, top, right,
    // bottom.
    padding_ = Rect{left, top, right, bottom};
  }
  Changed();
}

Point MTabCtrl::GetItemSize() const {
  std::lock_guard lock(mu_);
  return Point{item_w_, item_h_};
}

Rect MTabCtrl::GetPadding() const {
  std::lock_guard lock(mu_);
  return padding_;
}

bool MTabCtrl::UserSelect(int index) {
  // Hidden tabs cannot be picked by the user; IsItemVisible is also false for an out-of-range
  // index.
  if (!AcceptsInput() || !IsItemVisible(index)) return false;
  return SetSelectItem(index, true);
}

// --- CListBase -------------------------------------------------------------

int CListBase::AddString(const std::u16string& text, int64_t data, int position) {
  return InsertLine(position, Item{text, data}, OpenEdit::kFollows);  // an open edit stays on its line
}

bool CListBase::DeleteItem(int index) { return DeleteLine(index, DeletedSelection::kCleared); }

int CListBase::GetEditIndex() const {
  std::lock_guard lock(mu_);
  return edit_index_;
}

std::u16string CListBase::GetEditText() const {
  std::lock_guard lock(mu_);
  return edit_text_;
}

bool CListBase::UserSelect(int index) { return UserSelectLine(index); }

bool CListBase::UserBeginEdit(int index) {
  if (!AcceptsInput()) return false;
  {
    std::lock_guard lock(mu_);
    if (!InRange(index)) return false;  // the worker may have just removed it
    sel_ = index;
    edit_index_ = index;
    // The editor opens holding the line's current text; EventList opens it empty instead.
    edit_text_ = items_[size_t(index)].text;
  }
  Changed();
  Emit(msg::kEditEntered, WParam(index));
  return true;
}

bool CListBase::UserCommitEdit(const std::u16string& text) {
  int index;
  {
    std::lock_guard lock(mu_);
    index = edit_index_;
    if (index < 0) return false;
    // The committed text goes into edit_text_, not into the line. The owner reads GetEditText when
    // it handles kEditLeft.
    edit_text_ = text;
    edit_index_ = -1;
  }
  Changed();
  Emit(msg::kEditLeft, WParam(index));
  return true;
}

bool CListBase::UserRightClick(int index, Point screen_point) {
  if (!AcceptsInput()) return false;
  // A click on no line, or an invalid index, sends -1 and keeps the selection. The menu message is
  // sent either way, with the screen point packed into the second parameter.
  if (index < 0 || !SetCurSel(index)) index = -1;
  Emit(msg::kContextMenu, WParam(int64_t(index)), PackPoint(screen_point));
  return true;
}

// --- EventList -----------------------------------------------------------

int EventList::AddString(const std::u16string& text, int type, int value, int64_t stamp) {
  return InsertString(-1, text, type, value, stamp);
}

int EventList::InsertString(int position, const std::u16string& text, int type, int value, int64_t stamp) {
  // Uses OpenEdit::kCloses, while the other lists in this file insert with kFollows.
  return InsertLine(position, RecordItem{text, type, value, stamp}, OpenEdit::kCloses);
}

bool EventList::SwapItem(int a, int b) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(a) || !InRange(b)) return false;
    std::swap(items_[size_t(a)], items_[size_t(b)]);
    // The selection follows the moved record: a selection on a moves to b and one on b moves to a.
    // Any open editor is closed without a message.
    if (sel_ == a) sel_ = b;
    else if (sel_ == b) sel_ = a;
    edit_index_ = -1;
  }
  Changed();
  return true;
}

bool EventList::MoveTop(int index) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index)) return false;
    // Moves the item to the front and shifts the items before it down by one. For [A,B,C,D],
    // MoveTop(2) gives [C,A,B,D]: a selection on 2 becomes 0, one on 0 becomes 1, and one on 3
    // stays.
    std::rotate(items_.begin(), items_.begin() + index, items_.begin() + index + 1);
    if (sel_ == index) sel_ = 0;
    else if (sel_ >= 0 && sel_ < index) ++sel_;
    edit_index_ = -1;
  }
  Changed();
  return true;
}

bool EventList::MoveBottom(int index) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index)) return false;
    // For [A,B,C,D], MoveBottom(1) gives [A,C,D,B]: a selection on 1 becomes 3, one on 2 becomes
    // 1, and one on 0 stays.
    std::rotate(items_.begin() + index, items_.begin() + index + 1, items_.end());
    const int last = int(items_.size()) - 1;
    if (sel_ == index) sel_ = last;
    else if (sel_ > index) --sel_;
    edit_index_ = -1;
  }
  Changed();
  return true;
}

bool EventList::DeleteItem(int index) { return DeleteLine(index, DeletedSelection::kNextLine); }

int EventList::GetItemCount() const { return GetCount(); }

int EventList::GetEventCount() const { return GetCount(); }

int EventList::GetSelectEvent() const { return GetCurSel(); }

bool EventList::SetSelectItem(int index) { return SetCurSel(index); }

bool EventList::GetItem(int index, RecordItem* out) const {
  std::lock_guard lock(mu_);
  if (!InRange(index)) return false;
  // out may be null when the caller only needs to check that the index exists.
  if (out) *out = items_[size_t(index)];
  return true;
}

bool EventList::SetItem(int index, const RecordItem& item) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index)) return false;
    // Replaces the whole record but leaves the selection and editor as they are.
    items_[size_t(index)] = item;
  }
  Changed();
  return true;
}

std::vector<RecordItem> EventList::GetRecordItems() const { return GetItems(); }

std::vector<int> EventList::FindStamp(int64_t stamp) const {
  std::vector<int> out;
  std::lock_guard lock(mu_);
  // Collects every matching index in ascending order, or none.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].stamp == stamp) out.push_back(int(i));
  return out;
}

int EventList::GetEditIndex() const {
  std::lock_guard lock(mu_);
  return edit_index_;
}

void EventList::SetEditText(const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    edit_text_ = text;
  }
  Changed();
}

std::u16string EventList::GetEditText() const {
  std::lock_guard lock(mu_);
  return edit_text_;
}

bool EventList::UserSelect(int index) { return UserSelectLine(index); }

bool EventList::UserBeginEdit(int index) {
  if (!AcceptsInput()) return false;
  {
    std::lock_guard lock(mu_);
    if (!InRange(index)) return false;  // the recorder may have just removed it
    sel_ = index;
    edit_index_ = index;
    // The editor opens empty; the owner fills it with SetEditText.
    edit_text_.clear();
  }
  Changed();
  Emit(msg::kEditEntered, WParam(index));
  return true;
}

bool EventList::UserCommitEdit() {
  int index;
  {
    std::lock_guard lock(mu_);
    index = edit_index_;
    if (index < 0) return false;
    // Takes no text; on kEditLeft the owner reads whatever SetEditText last stored.
    edit_index_ = -1;
  }
  Changed();
  Emit(msg::kEditLeft, WParam(index));
  return true;
}

}  // namespace rodent
