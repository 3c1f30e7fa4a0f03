#pragma once
// The base of the toolkit's lists: their items and selection.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/mcontrol.h"

namespace rodent {

// The items and the selection the toolkit's lists share: the combo boxes, the
// text lists, the record list, the button list and the mouse picture's labels.  `Item` is the type of one line.  The
// selection is one line or none (-1); inserting before it keeps it on its
// line.  The members that read a line's text or data are there for lines that
// have them (a list whose lines have no data has no GetItemData).  Lists with
// an in-place editor keep the edited line in edit_index_ (-1 none).
template <class Item>
class SelectableList : public MControlFont {
 public:
  void DeleteAllItems() {
    {
      std::lock_guard lock(mu_);
      items_.clear();
      sel_ = -1;
      edit_index_ = -1;
    }
    Changed();
  }
  int GetCount() const {
    std::lock_guard lock(mu_);
    return int(items_.size());
  }
  std::vector<Item> GetItems() const {
    std::lock_guard lock(mu_);
    return items_;
  }
  // Empty when out of range.
  std::u16string GetItemText(int index) const {
    std::lock_guard lock(mu_);
    return InRange(index) ? items_[size_t(index)].text : std::u16string();
  }
  // -1 when out of range.
  int64_t GetItemData(int index) const {
    std::lock_guard lock(mu_);
    return InRange(index) ? items_[size_t(index)].data : -1;
  }
  bool SetItemText(int index, const std::u16string& text) {
    {
      std::lock_guard lock(mu_);
      if (!InRange(index)) return false;
      items_[size_t(index)].text = text;
    }
    Changed();
    return true;
  }
  // Index of the first item with this data, -1 when none.
  int FindData(int64_t data) const {
    std::lock_guard lock(mu_);
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].data == data) return int(i);
    return -1;
  }
  // Selects by index; -1 clears the selection.  False when out of range.
  bool SetCurSel(int index) {
    {
      std::lock_guard lock(mu_);
      if (index != -1 && !InRange(index)) return false;
      sel_ = index;
    }
    Changed();
    return true;
  }
  int GetCurSel() const {
    std::lock_guard lock(mu_);
    return sel_;
  }
  // Selects the first item with this data; false (selection unchanged) when none.
  bool SelectData(int64_t data) {
    const int index = FindData(data);
    return index >= 0 && SetCurSel(index);
  }
  // Data of the selected item, -1 when nothing is selected.
  int64_t GetCurData() const {
    std::lock_guard lock(mu_);
    return InRange(sel_) ? items_[size_t(sel_)].data : -1;
  }
  // Lines that name a mouse button: -1 / empty when out of range.
  int GetItemKeyValue(int index) const {
    std::lock_guard lock(mu_);
    return InRange(index) ? items_[size_t(index)].key_value : -1;
  }
  std::u16string GetItemName(int index) const {
    std::lock_guard lock(mu_);
    return InRange(index) ? items_[size_t(index)].name : std::u16string();
  }

 protected:
  enum class OpenEdit { kFollows, kCloses };
  // Inserts at `position` (-1 or past the end appends); returns the index.  An
  // open edit follows its line or is closed.
  int InsertLine(int position, Item item, OpenEdit edit) {
    int at;
    {
      std::lock_guard lock(mu_);
      at = InRange(position) ? position : int(items_.size());
      items_.insert(items_.begin() + at, std::move(item));
      if (sel_ >= at) ++sel_;
      if (edit == OpenEdit::kCloses) edit_index_ = -1;
      else if (edit_index_ >= at) ++edit_index_;
    }
    Changed();
    return at;
  }
  enum class DeletedSelection { kCleared, kNextLine };
  // Removes line `index` and closes an open edit; false when out of range.
  // Deleting the selected line clears the selection or selects the line that
  // takes its place (the previous one when it was the last).
  bool DeleteLine(int index, DeletedSelection selection) {
    {
      std::lock_guard lock(mu_);
      if (!InRange(index)) return false;
      items_.erase(items_.begin() + index);
      if (sel_ > index) --sel_;
      else if (sel_ == index && selection == DeletedSelection::kCleared) sel_ = -1;
      else if (sel_ == index) sel_ = std::min(index, int(items_.size()) - 1);
      edit_index_ = -1;
    }
    Changed();
    return true;
  }
  // The user clicked line `index`: selects it and sends msg::kClick (w = index).
  // The range is checked under the lock: the worker may refill the list while
  // the user picks.
  bool UserSelectLine(int index) {
    if (!AcceptsInput() || index < 0 || !SetCurSel(index)) return false;
    Emit(msg::kClick, WParam(index));
    return true;
  }
  // Caller holds mu_ (or reads a value that needs no lock).
  bool InRange(int index) const { return index >= 0 && size_t(index) < items_.size(); }

  std::vector<Item> items_;  // guarded by mu_
  int sel_ = -1;
  int edit_index_ = -1;
  std::u16string edit_text_;
};

}  // namespace rodent
