#pragma once
// Controls of the mouse pages: the device list and status, battery, DPI stages
// and slider, report rate list, light sliders, the mouse picture and its button
// list, and the colour palette.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/mcontrol.h"
#include "ui/selectable_list.h"

namespace rodent {

// "DeviceCardList": the supported models, one row each (name, device type,
// picture), with each model's connection state.
//
// State of a row: 0 offline; 1 connected (mouse reachable); 2 receiver present
// but its mouse not linked.  Mode: 0 cable, 1 receiver.  A row is online when
// its state is > 0; GetOnlineDevCount() counts online rows.
// Selection: SetSelectDevice(t) selects the row of type t when it is online;
// otherwise the first online row; with no online row, the row of t if listed,
// else the first row; with no rows, nothing.  GetSelectDevice() gives the
// selected row's type, 0 when none.  A click on a row selects it (online or
// not) and sends msg::kClick (w = index).  Setters naming an unlisted type are
// ignored.  The list shows a page of rows at a time (ScrollPage).
class DeviceCardList : public MControlFont {
 public:
  struct Device {
    std::u16string name;
    int type = 0;
    std::u16string picture;
    int mode = 0;
    int state = 0;
    int release = 0;         // firmware release number, shown as version
    int battery_status = 0;  // 1 charging
    int battery_level = 0;   // 0..100, 0 = unknown
  };
  void AddDevice(const std::u16string& name, int type, const std::u16string& picture);
  void ClearList();
  int GetDeviceCount() const;
  std::vector<Device> GetDevices() const;
  bool GetDevice(int type, Device* out) const;
  void SetAllDeviceState(int state);
  void SetDeviceState(int type, int mode, int state);
  void SetDeviceVersion(int type, int release);
  void SetDeviceBattery(int type, int status, int level);
  int GetOnlineDevCount() const;
  void SetSelectDevice(int type);
  int GetSelectDevice() const;
  // -1 clears the selection.
  bool SetSelectIndex(int index);
  int GetSelectIndex() const;
  // Picture for the connection mode marks (skin image) and the version caption.
  void SetModeImage(const std::u16string& image);
  void SetVersionText(const std::u16string& text);
  std::u16string GetVersionText() const;
  // A word every card shows (the emulated mice are marked "emulated"); empty: none.
  void SetMarkText(const std::u16string& text);
  std::u16string GetMarkText() const;
  // Paging: rows per page follow the control's width; ScrollPage(+1/-1).
  void ScrollPage(int delta);
  int GetFirstVisible() const;
  int RowsPerPage() const;

  bool UserSelect(int index);

 private:
  std::vector<Device> devices_;
  int sel_ = -1;
  int first_ = 0;
  std::u16string mode_image_;
  std::u16string version_text_;
  std::u16string mark_text_;
};

// "ConnectionStatus": the device status line (title) with a state mark:
// SetState(0) grey, 1 green, 2 amber.  Static.
class ConnectionStatus : public MControlFont {
 public:
  void SetState(int state);
  int GetState() const;
  bool UserClick() override { return false; }

 private:
  int state_ = 0;
};

// "BatteryCtrl": battery level (0..100 %, clamped) and status (1 = charging,
// anything else = on battery).  Level 0 with status 0 shows "no information".
class BatteryCtrl : public MControlFont {
 public:
  void SetBatteryInfo(int level, int status);
  int GetLevel() const;
  int GetStatus() const;
  void SetLevelImage(const std::u16string& image);
  void SetChargeImage(const std::u16string& image);
  bool UserClick() override { return false; }

 private:
  int level_ = 0;
  int status_ = 0;
  std::u16string level_image_;
  std::u16string charge_image_;
};

// "DPIControl": the DPI stages, each a DPI value and an indicator colour
// (Windows colour value), with one selected stage and an in-place editor for
// the selected stage's value.
//
// A click on a stage selects it and sends msg::kEditEntered (30, w = index).
// A click on a stage's colour square sends msg::kDpiColor (9, w = index).
// Typing a value: the editor opens on the stage (UserBeginEdit); committing it
// (Enter, or the user clicking elsewhere) sets the title to the typed text and
// sends msg::kEditLeft (29, w = index) -- the stage keeps its value until the
// program sets it.  KillFocus() and programmatic changes close the editor
// without a message.  Setters and getters with an index outside the stage list
// are ignored (getters answer 0); SetSelectItem never sends a message.
class DPIControl : public MControlFont {
 public:
  struct Stage {
    int dpi = 0;
    ColorRef color = 0;
  };
  int AddItem(int dpi, ColorRef color);
  void DeleteAllItems();
  int GetItemCount() const;
  std::vector<Stage> GetStages() const;
  bool SetDPIValue(int index, int dpi);
  int GetDPIValue(int index) const;
  bool SetDPIColorValue(int index, ColorRef color);
  ColorRef GetDPIColorValue(int index) const;
  bool SetSelectItem(int index);  // -1 clears
  int GetSelectItem() const;
  // The text of the in-place editor (the title).
  std::u16string GetEditText() const;
  int GetEditIndex() const;  // -1 when the editor is closed

  bool UserSelect(int index);
  bool UserClickColor(int index);
  bool UserBeginEdit(int index);
  bool UserCommitEdit(const std::u16string& text);
  void OnFocusChanged(bool focused) override;

 private:
  std::vector<Stage> stages_;
  int sel_ = -1;
  int edit_index_ = -1;
};

// The common slider: a position between a minimum (default 0) and a maximum
// (default 100).  Dragging sends msg::kSliderDrag (8, w = position) for every
// new position; releasing sends msg::kClick (2, w = position).  SetProgress
// clamps and never sends a message.
class CSliderBase : public MControlFont {
 public:
  void SetRange(int min_pos, int max_pos);
  void SetMinProgress(int min_pos);
  void SetMaxProgress(int max_pos);
  int GetMinProgress() const;
  int GetMaxProgress() const;
  void SetProgress(int pos);
  int GetProgress() const;
  bool IsDragging() const;

  bool UserDragTo(int pos);
  bool UserRelease();
  bool UserClick() override { return UserRelease(); }

 private:
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  bool dragging_ = false;
};

// "DPISlider": the DPI slider, with the texts shown at its ends.
class DPISlider : public CSliderBase {
 public:
  // Right end (maximum) text and left end (step) text.
  void SetDPIDesc(const std::u16string& max_text, const std::u16string& step_text);
  std::u16string GetMaxText() const;
  std::u16string GetStepText() const;

 private:
  std::u16string max_text_;
  std::u16string step_text_;
};

// "LightSlider": brightness and speed slider (SetMaxValue sets the maximum).
class LightSlider : public CSliderBase {
 public:
  void SetMaxValue(int max_value) { SetMaxProgress(max_value); }
  int GetMaxValue() const { return GetMaxProgress(); }
};

// "ReportRateSelector": the report rate choices (text, code, indicator colour).  A
// click selects an item and sends msg::kClick (w = index).
class ReportRateSelector : public MControlFont {
 public:
  struct Item {
    std::u16string text;
    int code = 0;
    ColorRef color = 0;
  };
  int AddItem(const std::u16string& text, int code, ColorRef color);
  void DeleteAllItems();
  int GetItemCount() const;
  std::vector<Item> GetItems() const;
  bool SetSelectItem(int index);  // -1 clears
  int GetSelectItem() const;
  // Selects the first item with this code; false (and no selection) when none.
  bool SetSelectItemValue(int code);
  // Code of the selected item, -1 when none.
  int GetSelectItemValue() const;

  bool UserSelect(int index);

 private:
  std::vector<Item> items_;
  int sel_ = -1;
};

// One label of the mouse picture.
struct MousePictureItem {
  std::u16string name;
  int key_value = 0;
  int direction = 0;
  Point left;
  Point right;
  bool solid = true;
};

// "MousePicture": the mouse picture (SetImage; ImageSize gives its own size) with
// one label per button: a name, a key value, the side the label is drawn on
// (direction: 0 left, 1 right), the label line from `left` to `right` in
// control coordinates, solid or dashed.  A click on a label selects it and
// sends msg::kClick (w = index).
class MousePicture : public SelectableList<MousePictureItem> {
 public:
  using Item = MousePictureItem;
  int AddItem(const std::u16string& name, int key_value, int direction, Point left, Point right, int solid);
  int GetItemCount() const;
  bool SetSelectItem(int index);  // -1 clears
  int GetSelectItem() const;
  Point ImageSize() const;

  bool UserSelect(int index);
};

// One line of the button list.
struct ButtonListItem {
  std::u16string name;
  std::u16string desc;
  int key_value = 0;
};

// "ButtonList": the button list (name, description of the current function,
// key value).  A click selects a line and sends msg::kClick (w = index).
class ButtonList : public SelectableList<ButtonListItem> {
 public:
  using Item = ButtonListItem;
  int AddItem(const std::u16string& name, const std::u16string& desc, int key_value);
  int GetItemCount() const;
  bool SetSelectItem(int index);  // -1 clears
  int GetSelectItem() const;
  // Sets the description of every line with this key value; false when none.
  bool SetItemKeyDesc(int key_value, const std::u16string& desc);
  std::u16string GetItemKeyDesc(int key_value) const;

  bool UserSelect(int index);
};

// "MPalette": a colour field (hue across, lightness down) with a selected
// colour (Windows colour value).  While the user presses or drags in it, each
// new colour is selected and sent as msg::kPalettePick (27, w = colour);
// releasing sends msg::kClick (2, w = colour).  SetSelectColor never sends.
class MPalette : public MControlFont {
 public:
  void SetSelectColor(ColorRef color);
  ColorRef GetSelectColor() const;

  bool UserPick(ColorRef color);
  bool UserRelease();

 private:
  ColorRef color_ = 0x0000FF;
};

}  // namespace rodent
