#pragma once
// Lists: combo boxes, the tab column and its pages, the macro and profile
// lists, and the record (macro event) list.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/mcontrol.h"
#include "ui/selectable_list.h"

namespace rodent {

// One line of a combo box or text list: its text and the caller's data.
struct ListItem {
  std::u16string text;
  int64_t data = 0;
};

// "MComboBox": a drop-down list of (text, data) items.  The title is the text
// of the selected item (or the caption set with SetTitle while nothing is
// selected).  Picking an item selects it and sends msg::kClick (w = index).
// Programmatic selection never sends a message.
class MComboBox : public SelectableList<ListItem> {
 public:
  using Item = ListItem;
  // Appends; returns the index.
  int AddItem(const std::u16string& text, int64_t data);
  // Inserts at `index` (-1 or past the end appends); returns the index.
  int InsertItem(int index, const std::u16string& text, int64_t data);
  bool DeleteItem(int index);
  std::u16string GetTitle() const override;

  // The user picked item `index` (UI thread).
  virtual bool UserSelect(int index);
};

// "RadioComboBox": an MComboBox with an "active" mark, used for a set of
// alternative lists of which one is active.  Combo boxes of one group
// (SetGroup; within one dialog) behave like radio buttons: SetCheck(1) on one
// clears the others; picking an item in one makes it the active one.
class RadioComboBox : public MComboBox {
 public:
  void SetGroup(const std::u16string& group);
  std::u16string GetGroup() const;
  void SetCheck(int checked);
  int GetCheck() const;
  bool UserSelect(int index) override;

 private:
  std::u16string group_;
  bool checked_ = false;
};

// "MTabCtrl": the tab column.  Items have a text, an item id and an icon;
// indexes count every item, hidden ones too.  Selecting an item (a click, or
// SetSelectItem) sends msg::kClick with w = the index, so the dialog switches
// the page.  Hidden items cannot be clicked.
class MTabCtrl : public MControlFont {
 public:
  struct Item {
    std::u16string text;
    int item_id = 0;
    std::u16string icon;
    bool visible = true;
  };
  int AddItem(const std::u16string& text, int item_id, const std::u16string& icon = {});
  void DeleteAllItems();
  int GetCount() const;
  std::vector<Item> GetItems() const;
  bool SetItemText(int index, const std::u16string& text);
  // Item id of the item at `index`, -1 when out of range.
  int GetItemID(int index) const;
  // Index of the item with this item id, -1 when none.
  int FindItemID(int item_id) const;
  bool SetItemVisible(int index, bool visible);
  bool IsItemVisible(int index) const;
  // Selects `index` and, when `notify`, sends msg::kClick (w = index): at once
  // on the UI thread, posted from other threads.
  bool SetSelectItem(int index, bool notify = true);
  int GetSelectItem() const;
  // Shows or hides the whole column (same as SetVisible).
  void SetTabCtrlVisible(bool visible);
  // Layout: item size and padding (left, right, top, bottom).
  void SetItemSize(int width, int height);
  void SetPadding(int left, int right, int top, int bottom);
  Point GetItemSize() const;
  Rect GetPadding() const;  // left, top, right, bottom as given

  bool UserSelect(int index);

 private:
  std::vector<Item> items_;
  int sel_ = -1;
  int item_w_ = 190;
  int item_h_ = 60;
  Rect padding_;
};

// "MTabLayout": a page.  Holds child controls (CreateControlOf, with
// rectangles relative to the page); hiding the page hides them all.
class MTabLayout : public MControlFont, public ControlContainer {
 public:
  bool UserClick() override { return false; }

 protected:
  MDialog* OwnerDialog() override { return GetDialog(); }
  MControl* ContainerControl() override { return this; }
};

// The common list of text lines with data, used by MacroList and EditableList.
// A click on a line selects it and sends msg::kClick (w = index).  A double
// click opens the in-place editor (msg::kEditEntered, w = index); committing
// it stores the typed text as the edit text and sends msg::kEditLeft
// (w = index) -- the line itself keeps its text until the program sets it.  A
// right click selects the line and sends msg::kContextMenu (w = index or -1,
// l = PackPoint(screen point)).
class CListBase : public SelectableList<ListItem> {
 public:
  using Item = ListItem;
  // Inserts at `position` (-1 appends); returns the index.
  int AddString(const std::u16string& text, int64_t data, int position = -1);
  bool DeleteItem(int index);
  // In-place editor: the line being edited (-1 none) and the committed text.
  int GetEditIndex() const;
  std::u16string GetEditText() const;

  bool UserSelect(int index);
  bool UserBeginEdit(int index);
  bool UserCommitEdit(const std::u16string& text);
  bool UserRightClick(int index, Point screen_point);
};

// "MacroList": the list of macro names (data = macro id).
class MacroList : public CListBase {};
// "EditableList": the profile list (data = profile id).
class EditableList : public CListBase {};

// One line of the record list: an event of the open macro.
struct RecordItem {
  std::u16string text;  // shown text ("↓  A", "10 ms", ...)
  int type = 0;         // 1 delay, 2/3 key down/up, 4/5 button down/up, 6/7 wheel
  int value = 0;        // delay in ms, virtual key or button bits
  int64_t stamp = 0;    // identifies the event (a down/up pair shares one)
  friend bool operator==(const RecordItem&, const RecordItem&) = default;
};

// "EventList": the events of the open macro, in order.
//
// Counting: every line is an event, delays included, so GetEventCount() equals
// GetItemCount() (the recorder's limit of 30 counts delay lines too).
// Selection: one line or none.  GetSelectEvent() is the selected line's index,
// -1 when none.  The selection follows its line: inserting before it, swapping
// or moving it keeps the same line selected; deleting the selected line selects
// the line that takes its place (the previous one when it was the last), or
// none when the list becomes empty.  Out-of-range positions are refused
// (false) except for insertion, where -1 or a position past the end appends.
// A click selects a line and sends msg::kClick (w = index); a double click opens
// the in-place editor (msg::kEditEntered, w = index) whose text the program
// fills with SetEditText (key capture); committing sends msg::kEditLeft.
class EventList : public SelectableList<RecordItem> {
 public:
  int AddString(const std::u16string& text, int type, int value, int64_t stamp);
  int InsertString(int position, const std::u16string& text, int type, int value, int64_t stamp);
  bool SwapItem(int a, int b);
  bool MoveTop(int index);
  bool MoveBottom(int index);
  bool DeleteItem(int index);
  int GetItemCount() const;
  int GetEventCount() const;
  int GetSelectEvent() const;
  bool SetSelectItem(int index);  // -1 clears
  bool GetItem(int index, RecordItem* out) const;
  bool SetItem(int index, const RecordItem& item);
  // All lines in order.
  std::vector<RecordItem> GetRecordItems() const;
  // Indexes of the lines with this stamp.
  std::vector<int> FindStamp(int64_t stamp) const;
  int GetEditIndex() const;
  void SetEditText(const std::u16string& text);
  std::u16string GetEditText() const;

  bool UserSelect(int index);
  bool UserBeginEdit(int index);
  bool UserCommitEdit();
};

}  // namespace rodent
