/*
 * Implements the mouse-page controls as state holders guarded by the control's mutex mu_. Each
 * setter changes fields while holding the lock, releases it, then calls Changed(). Each User*
 * method first checks AcceptsInput(), applies the change through the same setters, and only then
 * emits a message to the owner. Getters copy values out under the lock, because a worker thread
 * may be writing at the same time. Lists address rows by index, checked with InRange, and -1 means
 * no selection; DeviceCardList and ButtonList can also address rows by type or key value.
 * MousePicture and ButtonList hand storage and selection to SelectableList.
 */
#include "ui/controls_device.h"

#include <algorithm>

#include "ui/manager.h"
#include "ui/mdialog.h"

namespace rodent {
namespace {
// True only when 0 <= index < size. The sign is tested first so the size_t cast cannot wrap: index
// -1 with size 3 gives false instead of comparing a huge unsigned value.
bool InRange(int index, size_t size) { return index >= 0 && size_t(index) < size; }
}  // namespace

// --- DeviceCardList -----------------------------------------------------------

void DeviceCardList::AddDevice(const std::u16string& name, int type, const std::u16string& picture) {
  {
    // The row is built inside the inner block, so Changed() runs only after mu_ is released; most
    // setters below follow the same pattern.
    std::lock_guard lock(mu_);
    Device d;
    d.name = name;
    d.type = type;
    d.picture = picture;
    // Duplicate types are not rejected. GetDevice and SetSelectDevice use the first row of a type,
    // while the SetDevice* setters update every row of that type.
    devices_.push_back(std::move(d));
  }
  Changed();
}

// Selection goes back to none and paging back to the first row, so indices into the old rows
// cannot survive.
void DeviceCardList::ClearList() {
  {
    std::lock_guard lock(mu_);
    devices_.clear();
    sel_ = -1;
    first_ = 0;
  }
  Changed();
}

int DeviceCardList::GetDeviceCount() const {
  std::lock_guard lock(mu_);
  return int(devices_.size());
}

std::vector<DeviceCardList::Device> DeviceCardList::GetDevices() const {
  std::lock_guard lock(mu_);
  // Returns a snapshot copied under the lock; later changes do not affect it.
  return devices_;
}

// Finds the first row of this type; out may be null when the caller only needs to know whether the
// type is listed.
bool DeviceCardList::GetDevice(int type, Device* out) const {
  std::lock_guard lock(mu_);
  for (const Device& d : devices_) {
    if (d.type != type) continue;
    if (out) *out = d;
    return true;
  }
  return false;
}

// Changes only the state of each row; mode, release and battery fields are kept.
void DeviceCardList::SetAllDeviceState(int state) {
  {
    std::lock_guard lock(mu_);
    for (Device& d : devices_) d.state = state;
  }
  Changed();
}

void DeviceCardList::SetDeviceState(int type, int mode, int state) {
  // found lets an unlisted type skip Changed(), so such calls have no visible effect.
  bool found = false;
  {
    std::lock_guard lock(mu_);
    for (Device& d : devices_) {
      if (d.type != type) continue;
      d.mode = mode;
      d.state = state;
      found = true;
    }
  }
  if (found) Changed();
}

void DeviceCardList::SetDeviceVersion(int type, int release) {
  bool found = false;
  {
    std::lock_guard lock(mu_);
    for (Device& d : devices_) {
      if (d.type != type) continue;
      d.release = release;
      found = true;
    }
  }
  if (found) Changed();
}

void DeviceCardList::SetDeviceBattery(int type, int status, int level) {
  bool found = false;
  {
    std::lock_guard lock(mu_);
    for (Device& d : devices_) {
      if (d.type != type) continue;
      d.battery_status = status;
      // The level is clamped into 0..100: 130 is stored as 100 and -5 as 0. The status is stored
      // unchanged.
      d.battery_level = std::clamp(level, 0, 100);
      found = true;
    }
  }
  if (found) Changed();
}

int DeviceCardList::GetOnlineDevCount() const {
  std::lock_guard lock(mu_);
  // Online means state > 0, so both state 1 and state 2 count.
  return int(std::count_if(devices_.begin(), devices_.end(), [](const Device& d) { return d.state > 0; }));
}

void DeviceCardList::SetSelectDevice(int type) {
  {
    std::lock_guard lock(mu_);
    // One pass records the first row of the requested type and the first online row.
    int listed = -1, first_online = -1;
    for (size_t i = 0; i < devices_.size(); ++i) {
      if (devices_[i].type == type && listed < 0) listed = int(i);
      if (devices_[i].state > 0 && first_online < 0) first_online = int(i);
    }
    // Example: rows [A offline, B online, C of type 7 offline]. SetSelectDevice(7) finds listed =
    // 2 (offline) and first_online = 1, so B is selected. With no online rows and type 7 not
    // listed, row 0 is selected. Changed() follows even when the selection did not change.
    if (listed >= 0 && devices_[size_t(listed)].state > 0)
      sel_ = listed;
    else if (first_online >= 0)
      sel_ = first_online;
    else if (listed >= 0)
      sel_ = listed;
    else
      sel_ = devices_.empty() ? -1 : 0;
  }
  Changed();
}

int DeviceCardList::GetSelectDevice() const {
  std::lock_guard lock(mu_);
  // Answers 0 when nothing valid is selected, so type 0 cannot be told apart from no selection.
  return InRange(sel_, devices_.size()) ? devices_[size_t(sel_)].type : 0;
}

bool DeviceCardList::SetSelectIndex(int index) {
  {
    std::lock_guard lock(mu_);
    // -1 is accepted and clears the selection. Any other out-of-range index returns false without
    // calling Changed().
    if (index != -1 && !InRange(index, devices_.size())) return false;
    sel_ = index;
  }
  Changed();
  return true;
}

int DeviceCardList::GetSelectIndex() const {
  std::lock_guard lock(mu_);
  return sel_;
}

void DeviceCardList::SetModeImage(const std::u16string& image) {
  {
    std::lock_guard lock(mu_);
    mode_image_ = image;
  }
  Changed();
}

void DeviceCardList::SetVersionText(const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    version_text_ = text;
  }
  Changed();
}

std::u16string DeviceCardList::GetVersionText() const {
  std::lock_guard lock(mu_);
  return version_text_;
}

void DeviceCardList::SetMarkText(const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    mark_text_ = text;
  }
  Changed();
}

std::u16string DeviceCardList::GetMarkText() const {
  std::lock_guard lock(mu_);
  return mark_text_;
}

int DeviceCardList::RowsPerPage() const {
  // The width is read outside mu_; ScrollPage relies on this and calls RowsPerPage before it takes
  // the lock.
  const int width = GetRect().Width();
  // One row per 300 pixels of width, never fewer than one: width 950 gives 3 and width 200 gives
  // 1.
  return std::max(1, width / 300);
}

void DeviceCardList::ScrollPage(int delta) {
  const int per_page = RowsPerPage();
  {
    std::lock_guard lock(mu_);
    const int n = int(devices_.size());
    // Start of the last page, always a multiple of per_page. With n = 7 and per_page = 3 this is
    // (6/3)*3 = 6, so from 0 repeated ScrollPage(+1) gives 3, then 6, then stays at 6. With n = 0,
    // -1/3 truncates to 0.
    const int last_first = std::max(0, ((n - 1) / per_page) * per_page);
    first_ = std::clamp(first_ + delta * per_page, 0, last_first);
  }
  Changed();
}

int DeviceCardList::GetFirstVisible() const {
  std::lock_guard lock(mu_);
  return first_;
}

bool DeviceCardList::UserSelect(int index) {
  // A negative index is refused here even though SetSelectIndex treats -1 as a clear, so a click
  // can never clear the selection. Offline rows can be chosen, and kClick is sent only after the
  // selection succeeds.
  if (!AcceptsInput() || index < 0 || !SetSelectIndex(index)) return false;
  Emit(msg::kClick, WParam(index));
  return true;
}

// --- ConnectionStatus, BatteryCtrl ---------------------------------------------

void ConnectionStatus::SetState(int state) {
  {
    std::lock_guard lock(mu_);
    state_ = state;
  }
  Changed();
}

int ConnectionStatus::GetState() const {
  std::lock_guard lock(mu_);
  return state_;
}

void BatteryCtrl::SetBatteryInfo(int level, int status) {
  {
    std::lock_guard lock(mu_);
    // Clamped like Device::battery_level, so 0..100 is the only range GetLevel can return.
    level_ = std::clamp(level, 0, 100);
    status_ = status;
  }
  Changed();
}

int BatteryCtrl::GetLevel() const {
  std::lock_guard lock(mu_);
  return level_;
}

int BatteryCtrl::GetStatus() const {
  std::lock_guard lock(mu_);
  return status_;
}

void BatteryCtrl::SetLevelImage(const std::u16string& image) {
  {
    std::lock_guard lock(mu_);
    level_image_ = image;
  }
  Changed();
}

void BatteryCtrl::SetChargeImage(const std::u16string& image) {
  {
    std::lock_guard lock(mu_);
    charge_image_ = image;
  }
  Changed();
}

// --- DPIControl ------------------------------------------------------------

int DPIControl::AddItem(int dpi, ColorRef color) {
  int at;
  {
    std::lock_guard lock(mu_);
    stages_.push_back(Stage{dpi, color});
    // The new index is taken while the lock is still held, so two concurrent adds each get their
    // own index.
    at = int(stages_.size()) - 1;
  }
  Changed();
  return at;
}

void DPIControl::DeleteAllItems() {
  {
    std::lock_guard lock(mu_);
    stages_.clear();
    // Emptying the stages also closes the editor, since its index would no longer exist.
    sel_ = -1;
    edit_index_ = -1;
  }
  Changed();
}

int DPIControl::GetItemCount() const {
  std::lock_guard lock(mu_);
  return int(stages_.size());
}

std::vector<DPIControl::Stage> DPIControl::GetStages() const {
  std::lock_guard lock(mu_);
  return stages_;
}

bool DPIControl::SetDPIValue(int index, int dpi) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, stages_.size())) return false;
    stages_[size_t(index)].dpi = dpi;
  }
  Changed();
  return true;
}

int DPIControl::GetDPIValue(int index) const {
  std::lock_guard lock(mu_);
  // Answers 0 for an out-of-range index, which is the same as a stage whose dpi is 0.
  return InRange(index, stages_.size()) ? stages_[size_t(index)].dpi : 0;
}

bool DPIControl::SetDPIColorValue(int index, ColorRef color) {
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, stages_.size())) return false;
    stages_[size_t(index)].color = color;
  }
  Changed();
  return true;
}

ColorRef DPIControl::GetDPIColorValue(int index) const {
  std::lock_guard lock(mu_);
  return InRange(index, stages_.size()) ? stages_[size_t(index)].color : 0;
}

bool DPIControl::SetSelectItem(int index) {
  {
    std::lock_guard lock(mu_);
    if (index != -1 && !InRange(index, stages_.size())) return false;
    sel_ = index;
    // A programmatic selection closes the editor silently, without kEditLeft.
    edit_index_ = -1;
  }
  Changed();
  return true;
}

int DPIControl::GetSelectItem() const {
  std::lock_guard lock(mu_);
  return sel_;
}

// The editor's text is the control title; UserCommitEdit writes it into title_.
std::u16string DPIControl::GetEditText() const { return GetTitle(); }

int DPIControl::GetEditIndex() const {
  std::lock_guard lock(mu_);
  return edit_index_;
}

bool DPIControl::UserSelect(int index) {
  // Unlike UserBeginEdit, kEditEntered is sent here even when the stage was already selected.
  if (!AcceptsInput() || index < 0 || !SetSelectItem(index)) return false;
  Emit(msg::kEditEntered, WParam(index));
  return true;
}

bool DPIControl::UserClickColor(int index) {
  // Only checks that the index exists; the selection is left unchanged.
  if (!AcceptsInput() || !InRange(index, size_t(GetItemCount()))) return false;
  Emit(msg::kDpiColor, WParam(index));
  return true;
}

bool DPIControl::UserBeginEdit(int index) {
  if (!AcceptsInput()) return false;
  bool changed_stage;
  {
    std::lock_guard lock(mu_);
    if (!InRange(index, stages_.size())) return false;  // the worker may have just removed it
    // Compared before sel_ is overwritten. Opening the editor on the stage that is already
    // selected sends nothing, because that stage's kEditEntered was already sent.
    changed_stage = sel_ != index;
    sel_ = index;
    edit_index_ = index;
  }
  Changed();
  if (changed_stage) Emit(msg::kEditEntered, WParam(index));
  return true;
}

bool DPIControl::UserCommitEdit(const std::u16string& text) {
  int index;
  {
    std::lock_guard lock(mu_);
    index = edit_index_;
    // Returns false when no editor is open, for example after focus loss has already closed it.
    if (index < 0) return false;
    edit_index_ = -1;
    // Only the title takes the typed text; the stage's dpi changes only if the owner handles
    // kEditLeft and calls SetDPIValue.
    title_ = text;
  }
  Changed();
  Emit(msg::kEditLeft, WParam(index));
  return true;
}

void DPIControl::OnFocusChanged(bool focused) {
  // Only losing focus matters. Closing here sends no kEditLeft and leaves the title unchanged, so
  // the typed text is not committed.
  if (focused) return;
  {
    std::lock_guard lock(mu_);
    if (edit_index_ < 0) return;
    edit_index_ = -1;
  }
  Changed();
}

// --- Sliders ---------------------------------------------------------------

void CSliderBase::SetRange(int min_pos, int max_pos) {
  {
    std::lock_guard lock(mu_);
    min_ = min_pos;
    // A maximum below the minimum is raised to it: SetRange(50, 10) gives 50..50. The current
    // position is then clamped into the new range.
    max_ = std::max(min_pos, max_pos);
    pos_ = std::clamp(pos_, min_, max_);
  }
  Changed();
}

// Raises the maximum if needed so it never falls below the new minimum; SetMaxProgress likewise
// lowers the minimum.
void CSliderBase::SetMinProgress(int min_pos) { SetRange(min_pos, std::max(min_pos, GetMaxProgress())); }

void CSliderBase::SetMaxProgress(int max_pos) { SetRange(std::min(GetMinProgress(), max_pos), max_pos); }

int CSliderBase::GetMinProgress() const {
  std::lock_guard lock(mu_);
  return min_;
}

int CSliderBase::GetMaxProgress() const {
  std::lock_guard lock(mu_);
  return max_;
}

void CSliderBase::SetProgress(int pos) {
  {
    std::lock_guard lock(mu_);
    const int p = std::clamp(pos, min_, max_);
    // A clamp that leaves the position unchanged is a no-op. With range 0..100 and pos 100,
    // SetProgress(150) skips Changed().
    if (p == pos_) return;
    pos_ = p;
  }
  Changed();
}

int CSliderBase::GetProgress() const {
  std::lock_guard lock(mu_);
  return pos_;
}

bool CSliderBase::IsDragging() const {
  std::lock_guard lock(mu_);
  return dragging_;
}

bool CSliderBase::UserDragTo(int pos) {
  if (!AcceptsInput()) return false;
  bool moved;
  int p;
  {
    std::lock_guard lock(mu_);
    // dragging_ is set even when the position does not move; kSliderDrag and Changed() come only
    // when it does.
    dragging_ = true;
    p = std::clamp(pos, min_, max_);
    moved = p != pos_;
    pos_ = p;
  }
  if (moved) {
    Changed();
    Emit(msg::kSliderDrag, WParam(p));
  }
  return true;
}

bool CSliderBase::UserRelease() {
  if (!AcceptsInput()) return false;
  {
    std::lock_guard lock(mu_);
    dragging_ = false;
  }
  Changed();
  // Sends the current position even when no drag happened, which is why UserClick can simply
  // forward here.
  Emit(msg::kClick, WParam(GetProgress()));
  return true;
}

void DPISlider::SetDPIDesc(const std::u16string& max_text, const std::u16string& step_text) {
  {
    std::lock_guard lock(mu_);
    max_text_ = max_text;
    step_text_ = step_text;
  }
  Changed();
}

std::u16string DPISlider::GetMaxText() const {
  std::lock_guard lock(mu_);
  return max_text_;
}

std::u16string DPISlider::GetStepText() const {
  std::lock_guard lock(mu_);
  return step_text_;
}

// --- ReportRateSelector -----------------------------------------------------------

int ReportRateSelector::AddItem(const std::u16string& text, int code, ColorRef color) {
  int at;
  {
    std::lock_guard lock(mu_);
    // Duplicate codes are allowed; SetSelectItemValue picks the first match.
    items_.push_back(Item{text, code, color});
    at = int(items_.size()) - 1;
  }
  Changed();
  return at;
}

void ReportRateSelector::DeleteAllItems() {
  {
    std::lock_guard lock(mu_);
    items_.clear();
    sel_ = -1;
  }
  Changed();
}

int ReportRateSelector::GetItemCount() const {
  std::lock_guard lock(mu_);
  return int(items_.size());
}

std::vector<ReportRateSelector::Item> ReportRateSelector::GetItems() const {
  std::lock_guard lock(mu_);
  return items_;
}

bool ReportRateSelector::SetSelectItem(int index) {
  {
    std::lock_guard lock(mu_);
    if (index != -1 && !InRange(index, items_.size())) return false;
    sel_ = index;
  }
  Changed();
  return true;
}

int ReportRateSelector::GetSelectItem() const {
  std::lock_guard lock(mu_);
  return sel_;
}

bool ReportRateSelector::SetSelectItemValue(int code) {
  bool found = false;
  {
    std::lock_guard lock(mu_);
    // The selection is cleared first so an unmatched code leaves none. Changed() is called either
    // way.
    sel_ = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].code == code) {
        sel_ = int(i);
        found = true;
        break;
      }
    }
  }
  Changed();
  return found;
}

int ReportRateSelector::GetSelectItemValue() const {
  std::lock_guard lock(mu_);
  // Answers -1 when nothing valid is selected.
  return InRange(sel_, items_.size()) ? items_[size_t(sel_)].code : -1;
}

bool ReportRateSelector::UserSelect(int index) {
  if (!AcceptsInput() || index < 0 || !SetSelectItem(index)) return false;
  Emit(msg::kClick, WParam(index));
  return true;
}

// --- MousePicture -------------------------------------------------------------

int MousePicture::AddItem(const std::u16string& name, int key_value, int direction, Point left, Point right,
                       int solid) {
  // Any nonzero solid becomes true; 0 makes the label line dashed.
  return InsertLine(-1, Item{name, key_value, direction, left, right, solid != 0}, OpenEdit::kFollows);
}

int MousePicture::GetItemCount() const { return GetCount(); }

bool MousePicture::SetSelectItem(int index) { return SetCurSel(index); }

int MousePicture::GetSelectItem() const { return GetCurSel(); }

Point MousePicture::ImageSize() const {
  int w = 0, h = 0;
  // Asks Manager for the pixel size of the control's image, not the control's own rectangle.
  Manager::ImageSize(GetImage(), &w, &h);
  return Point{w, h};
}

bool MousePicture::UserSelect(int index) { return UserSelectLine(index); }

// --- ButtonList ----------------------------------------------------------

int ButtonList::AddItem(const std::u16string& name, const std::u16string& desc, int key_value) {
  return InsertLine(-1, Item{name, desc, key_value}, OpenEdit::kFollows);
}

int ButtonList::GetItemCount() const { return GetCount(); }

bool ButtonList::SetSelectItem(int index) { return SetCurSel(index); }

int ButtonList::GetSelectItem() const { return GetCurSel(); }

bool ButtonList::SetItemKeyDesc(int key_value, const std::u16string& desc) {
  bool found = false;
  {
    std::lock_guard lock(mu_);
    // Updates every line with this key value, while GetItemKeyDesc returns only the first match.
    for (Item& it : items_) {
      if (it.key_value != key_value) continue;
      it.desc = desc;
      found = true;
    }
  }
  if (found) Changed();
  return found;
}

std::u16string ButtonList::GetItemKeyDesc(int key_value) const {
  std::lock_guard lock(mu_);
  for (const Item& it : items_)
    if (it.key_value == key_value) return it.desc;
  // An empty string when no line has this key value.
  return {};
}

bool ButtonList::UserSelect(int index) { return UserSelectLine(index); }

// --- MPalette --------------------------------------------------------------

void MPalette::SetSelectColor(ColorRef color) {
  {
    std::lock_guard lock(mu_);
    // Setting the same colour again skips Changed().
    if (color_ == color) return;
    color_ = color;
  }
  Changed();
}

ColorRef MPalette::GetSelectColor() const {
  std::lock_guard lock(mu_);
  return color_;
}

bool MPalette::UserPick(ColorRef color) {
  if (!AcceptsInput()) return false;
  // The mask keeps the low 24 bits, so the stored colour and the sent one match: 0x01FF8000
  // becomes 0x00FF8000.
  SetSelectColor(color & 0xFFFFFF);
  Emit(msg::kPalettePick, WParam(color & 0xFFFFFF));
  return true;
}

bool MPalette::UserRelease() {
  if (!AcceptsInput()) return false;
  // Sends whatever colour is selected at release time, which may differ from the last picked
  // colour if SetSelectColor ran in between.
  Emit(msg::kClick, WParam(GetSelectColor()));
  return true;
}

}  // namespace rodent
