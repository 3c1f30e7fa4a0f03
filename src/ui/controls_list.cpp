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
  int at;
  {
    std::lock_guard lock(mu_);
    at = InRange(index, items_.size()) ? index : int(items_.size());
    items_.insert(items_.begin() + at, Item{text, data});
    if (sel_ >= at) ++sel_;
  }
  Changed();
  return at;
}

bool MComboBox::DeleteItem(int index) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_.erase(items_.begin() + index);
    if (sel_ == index) sel_ = -1;
    else if (sel_ > index) --sel_;
  }
  Changed();
  return true;
}

void MComboBox::DeleteAllItems() {
  {
    std::lock_guard lock(mu_);
    items_.clear();
    sel_ = -1;
  }
  Changed();
}

int MComboBox::GetCount() const {
  std::lock_guard lock(mu_);
  return int(items_.size());
}

std::vector<MComboBox::Item> MComboBox::GetItems() const {
  std::lock_guard lock(mu_);
  return items_;
}

std::u16string MComboBox::GetItemText(int index) const {
  std::lock_guard lock(mu_);
  return InRange(index, items_.size()) ? items_[size_t(index)].text : std::u16string();
}

int64_t MComboBox::GetItemData(int index) const {
  std::lock_guard lock(mu_);
  return InRange(index, items_.size()) ? items_[size_t(index)].data : -1;
}

bool MComboBox::SetItemText(int index, const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_[size_t(index)].text = text;
  }
  Changed();
  return true;
}

int MComboBox::FindData(int64_t data) const {
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].data == data) return int(i);
  return -1;
}

bool MComboBox::SetCurSel(int index) {
  {
    std::lock_guard lock(mu_);
    if (index != -1 && !InRange(index, items_.size())) return false;
    sel_ = index;
  }
  Changed();
  return true;
}

int MComboBox::GetCurSel() const {
  std::lock_guard lock(mu_);
  return sel_;
}

bool MComboBox::SelectData(int64_t data) {
  const int index = FindData(data);
  return index >= 0 && SetCurSel(index);
}

int64_t MComboBox::GetCurData() const {
  std::lock_guard lock(mu_);
  return InRange(sel_, items_.size()) ? items_[size_t(sel_)].data : -1;
}

std::u16string MComboBox::GetTitle() const {
  std::lock_guard lock(mu_);
  return InRange(sel_, items_.size()) ? items_[size_t(sel_)].text : title_;
}

bool MComboBox::UserSelect(int index) {
  // The range is checked under the control's lock: the worker may refill the
  // items while the user picks.
  if (!AcceptsInput() || index < 0 || !SetCurSel(index)) return false;
  Emit(msg::kClick, WParam(index));
  return true;
}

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
    changed = checked_ != (checked != 0);
    checked_ = checked != 0;
  }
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
    if (!InRange(index, items_.size())) return false;
    sel_ = index;
  }
  Changed();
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
  if (!AcceptsInput() || !IsItemVisible(index)) return false;
  return SetSelectItem(index, true);
}

// --- CListBase -------------------------------------------------------------

int CListBase::AddString(const std::u16string& text, int64_t data, int position) {
  int at;
  {
    std::lock_guard lock(mu_);
    at = InRange(position, items_.size()) ? position : int(items_.size());
    items_.insert(items_.begin() + at, Item{text, data});
    if (sel_ >= at) ++sel_;
    if (edit_index_ >= at) ++edit_index_;  // an open edit stays on its line
  }
  Changed();
  return at;
}

bool CListBase::DeleteItem(int index) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_.erase(items_.begin() + index);
    if (sel_ == index) sel_ = -1;
    else if (sel_ > index) --sel_;
    edit_index_ = -1;
  }
  Changed();
  return true;
}

void CListBase::DeleteAllItems() {
  {
    std::lock_guard lock(mu_);
    items_.clear();
    sel_ = -1;
    edit_index_ = -1;
  }
  Changed();
}

int CListBase::GetCount() const {
  std::lock_guard lock(mu_);
  return int(items_.size());
}

std::vector<CListBase::Item> CListBase::GetItems() const {
  std::lock_guard lock(mu_);
  return items_;
}

std::u16string CListBase::GetItemText(int index) const {
  std::lock_guard lock(mu_);
  return InRange(index, items_.size()) ? items_[size_t(index)].text : std::u16string();
}

int64_t CListBase::GetItemData(int index) const {
  std::lock_guard lock(mu_);
  return InRange(index, items_.size()) ? items_[size_t(index)].data : -1;
}

bool CListBase::SetItemText(int index, const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_[size_t(index)].text = text;
  }
  Changed();
  return true;
}

int CListBase::FindData(int64_t data) const {
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].data == data) return int(i);
  return -1;
}

bool CListBase::SetCurSel(int index) {
  {
    std::lock_guard lock(mu_);
    if (index != -1 && !InRange(index, items_.size())) return false;
    sel_ = index;
  }
  Changed();
  return true;
}

int CListBase::GetCurSel() const {
  std::lock_guard lock(mu_);
  return sel_;
}

bool CListBase::SelectData(int64_t data) {
  const int index = FindData(data);
  return index >= 0 && SetCurSel(index);
}

int64_t CListBase::GetCurData() const {
  std::lock_guard lock(mu_);
  return InRange(sel_, items_.size()) ? items_[size_t(sel_)].data : -1;
}

int CListBase::GetEditIndex() const {
  std::lock_guard lock(mu_);
  return edit_index_;
}

std::u16string CListBase::GetEditText() const {
  std::lock_guard lock(mu_);
  return edit_text_;
}

bool CListBase::UserSelect(int index) {
  if (!AcceptsInput() || index < 0 || !SetCurSel(index)) return false;
  Emit(msg::kClick, WParam(index));
  return true;
}

bool CListBase::UserBeginEdit(int index) {
  if (!AcceptsInput()) return false;
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;  // the worker may have just removed it
    sel_ = index;
    edit_index_ = index;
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
    edit_text_ = text;
    edit_index_ = -1;
  }
  Changed();
  Emit(msg::kEditLeft, WParam(index));
  return true;
}

bool CListBase::UserRightClick(int index, Point screen_point) {
  if (!AcceptsInput()) return false;
  if (index < 0 || !SetCurSel(index)) index = -1;
  Emit(msg::kContextMenu, WParam(int64_t(index)), PackPoint(screen_point));
  return true;
}

// --- EventList -----------------------------------------------------------

int EventList::AddString(const std::u16string& text, int type, int value, int64_t stamp) {
  return InsertString(-1, text, type, value, stamp);
}

int EventList::InsertString(int position, const std::u16string& text, int type, int value, int64_t stamp) {
  int at;
  {
    std::lock_guard lock(mu_);
    at = InRange(position, items_.size()) ? position : int(items_.size());
    items_.insert(items_.begin() + at, RecordItem{text, type, value, stamp});
    if (sel_ >= at) ++sel_;
    edit_index_ = -1;
  }
  Changed();
  return at;
}

bool EventList::SwapItem(int a, int b) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(a, items_.size()) || !InRange(b, items_.size())) return false;
    std::swap(items_[size_t(a)], items_[size_t(b)]);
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
    if (!InRange(index, items_.size())) return false;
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
    if (!InRange(index, items_.size())) return false;
    std::rotate(items_.begin() + index, items_.begin() + index + 1, items_.end());
    const int last = int(items_.size()) - 1;
    if (sel_ == index) sel_ = last;
    else if (sel_ > index) --sel_;
    edit_index_ = -1;
  }
  Changed();
  return true;
}

bool EventList::DeleteItem(int index) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_.erase(items_.begin() + index);
    if (sel_ > index) --sel_;
    else if (sel_ == index) sel_ = std::min(index, int(items_.size()) - 1);
    edit_index_ = -1;
  }
  Changed();
  return true;
}

void EventList::DeleteAllItems() {
  {
    std::lock_guard lock(mu_);
    items_.clear();
    sel_ = -1;
    edit_index_ = -1;
  }
  Changed();
}

int EventList::GetItemCount() const {
  std::lock_guard lock(mu_);
  return int(items_.size());
}

int EventList::GetEventCount() const { return GetItemCount(); }

int EventList::GetSelectEvent() const {
  std::lock_guard lock(mu_);
  return sel_;
}

bool EventList::SetSelectItem(int index) {
  {
    std::lock_guard lock(mu_);
    if (index != -1 && !InRange(index, items_.size())) return false;
    sel_ = index;
  }
  Changed();
  return true;
}

bool EventList::GetItem(int index, RecordItem* out) const {
  std::lock_guard lock(mu_);
  if (!InRange(index, items_.size())) return false;
  if (out) *out = items_[size_t(index)];
  return true;
}

bool EventList::SetItem(int index, const RecordItem& item) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;
    items_[size_t(index)] = item;
  }
  Changed();
  return true;
}

std::vector<RecordItem> EventList::GetRecordItems() const {
  std::lock_guard lock(mu_);
  return items_;
}

std::vector<int> EventList::FindStamp(int64_t stamp) const {
  std::vector<int> out;
  std::lock_guard lock(mu_);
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

bool EventList::UserSelect(int index) {
  if (!AcceptsInput() || index < 0 || !SetSelectItem(index)) return false;
  Emit(msg::kClick, WParam(index));
  return true;
}

bool EventList::UserBeginEdit(int index) {
  if (!AcceptsInput()) return false;
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, items_.size())) return false;  // the recorder may have just removed it
    sel_ = index;
    edit_index_ = index;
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
    edit_index_ = -1;
  }
  Changed();
  Emit(msg::kEditLeft, WParam(index));
  return true;
}

}  // namespace rodent
