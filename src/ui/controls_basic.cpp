/*
 * Implements the setters and user actions of the basic controls. Each setter changes its fields
 * inside a scoped lock on mu_ and calls Changed() only after that scope ends; many of them return
 * early when the value is already the same. User* methods first check AcceptsInput, then update
 * state through the setters, then Emit, so a handler reads the new state. Radio buttons and colour
 * swatches share UncheckOthers to keep at most one checked per group within a dialog.
 */
#include "ui/controls_basic.h"

#include <algorithm>

#include "ui/manager.h"
#include "ui/mdialog.h"

namespace rodent {
namespace {
// Unchecks every other control of class T in `group` of the same dialog.
template <class T>
void UncheckOthers(MControl* self, const std::u16string& group) {
  MDialog* dlg = self->GetDialog();
  // With no dialog or an empty group nothing is unchecked, which is why an ungrouped button acts
  // as its own group.
  if (!dlg || group.empty()) return;
  for (MControl* c : dlg->AllControls()) {
    if (c == self) continue;
    // The dynamic_cast keeps the classes apart, so a radio button and a swatch with the same group
    // name don't affect each other. SetCheck(false) doesn't come back here, because only
    // SetCheck(true) calls UncheckOthers.
    if (auto* t = dynamic_cast<T*>(c); t && t->GetGroup() == group) t->SetCheck(false);
  }
}
}  // namespace

Point MPicture::ImageSize() const {
  int w = 0, h = 0;
  // w and h start at 0, so anything Manager::ImageSize leaves unset reads as 0.
  Manager::ImageSize(GetImage(), &w, &h);
  return Point{w, h};
}

void MButton::SetIcon(const std::u16string& icon_name) {
  {
    std::lock_guard lock(mu_);
    icon_ = icon_name;
  }
  Changed();
}

std::u16string MButton::GetIcon() const {
  std::lock_guard lock(mu_);
  return icon_;
}

void ToggleButton::SetCheck(bool checked) {
  {
    std::lock_guard lock(mu_);
    // An unchanged state returns before Changed(), so a repeated SetCheck causes no notice.
    if (checked_ == checked) return;
    checked_ = checked;
  }
  Changed();
}

bool ToggleButton::GetCheck() const {
  std::lock_guard lock(mu_);
  return checked_;
}

bool ToggleButton::UserClick() {
  if (!AcceptsInput()) return false;
  // The state is flipped and stored before Emit, so kClick's w (1 or 0) matches what GetCheck
  // returns to a handler.
  const bool now = !GetCheck();
  SetCheck(now);
  Emit(msg::kClick, now ? 1 : 0);
  return true;
}

std::u16string CHelpButton::HelpText() const {
  std::u16string text = GetTooltip();
  return text.empty() ? GetTitle() : text;
}

void CCheckButton::SetCheck(bool checked) {
  {
    std::lock_guard lock(mu_);
    if (checked_ == checked) return;
    checked_ = checked;
  }
  Changed();
}

bool CCheckButton::GetCheck() const {
  std::lock_guard lock(mu_);
  return checked_;
}

bool CCheckButton::UserClick() {
  if (!AcceptsInput()) return false;
  const bool now = !GetCheck();
  SetCheck(now);
  Emit(msg::kClick, now ? 1 : 0);
  return true;
}

void CRadioButton::SetGroup(const std::u16string& group) {
  std::lock_guard lock(mu_);
  group_ = group;
}

std::u16string CRadioButton::GetGroup() const {
  std::lock_guard lock(mu_);
  return group_;
}

void CRadioButton::SetCheck(bool checked) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    // There is no early return here, unlike CCheckButton. The group's others are still unchecked
    // when this button was already checked.
    changed = checked_ != checked;
    checked_ = checked;
  }
  if (checked) UncheckOthers<CRadioButton>(this, GetGroup());
  // Changed() is called only when this button's own state flipped; the unchecked others notify
  // themselves.
  if (changed) Changed();
}

bool CRadioButton::GetCheck() const {
  std::lock_guard lock(mu_);
  return checked_;
}

bool CRadioButton::UserClick() {
  if (!AcceptsInput()) return false;
  // Clicking an already checked button still clears the group, and kClick with w 1 is sent either
  // way.
  SetCheck(true);
  Emit(msg::kClick, 1);
  return true;
}

void CColorButton::SetColor(ColorRef color) {
  {
    std::lock_guard lock(mu_);
    if (color_ == color) return;
    color_ = color;
  }
  Changed();
}

ColorRef CColorButton::GetColor() const {
  std::lock_guard lock(mu_);
  return color_;
}

void CColorButton::SetGroup(const std::u16string& group) {
  std::lock_guard lock(mu_);
  group_ = group;
}

std::u16string CColorButton::GetGroup() const {
  std::lock_guard lock(mu_);
  return group_;
}

void CColorButton::SetCheck(bool checked) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    changed = checked_ != checked;
    checked_ = checked;
  }
  if (checked) UncheckOthers<CColorButton>(this, GetGroup());
  if (changed) Changed();
}

bool CColorButton::GetCheck() const {
  std::lock_guard lock(mu_);
  return checked_;
}

bool CColorButton::UserClick() {
  if (!AcceptsInput()) return false;
  // Only a grouped swatch takes the check; an ungrouped one just reports its colour as kClick's w.
  if (!GetGroup().empty()) SetCheck(true);
  Emit(msg::kClick, GetColor());
  return true;
}

void CArea::SetTransparent(ColorRef color) {
  {
    std::lock_guard lock(mu_);
    color_ = color;
    // Both forms of the colour are stored. SetBkColor changes only fill_, so GetColor keeps the
    // last SetTransparent colour.
    fill_ = ArgbFromColorRef(color);
  }
  Changed();
}

void CArea::SetBkColor(Argb color) {
  {
    std::lock_guard lock(mu_);
    fill_ = color;
  }
  Changed();
}

Argb CArea::GetFill() const {
  std::lock_guard lock(mu_);
  return fill_;
}

ColorRef CArea::GetColor() const {
  std::lock_guard lock(mu_);
  return color_;
}

void MProgress::SetMaxValue(int max_value) {
  {
    std::lock_guard lock(mu_);
    // The maximum is at least 1, and the current value is clamped again. For example, value 80
    // with SetMaxValue(50) becomes 50.
    max_ = std::max(1, max_value);
    value_ = std::clamp(value_, 0, max_);
  }
  Changed();
}

int MProgress::GetMaxValue() const {
  std::lock_guard lock(mu_);
  return max_;
}

void MProgress::SetProgress(int value) {
  {
    std::lock_guard lock(mu_);
    // The value is clamped before the comparison. With max 100, SetProgress(150) stores 100, and a
    // second SetProgress(150) then changes nothing.
    const int v = std::clamp(value, 0, max_);
    if (v == value_) return;
    value_ = v;
  }
  Changed();
}

int MProgress::GetProgress() const {
  std::lock_guard lock(mu_);
  return value_;
}

void BusyBar::SetRun(int run, int speed) {
  {
    std::lock_guard lock(mu_);
    running_ = run != 0;
    // A speed of 0 or below (the default -1) keeps the previous speed, which is 3 at first.
    // Stopping resets the phase, so a restart begins at 0.
    if (speed > 0) speed_ = speed;
    if (!running_) phase_ = 0;
  }
  Changed();
  AnimationChanged();
}

bool BusyBar::IsRunning() const {
  std::lock_guard lock(mu_);
  return running_;
}

int BusyBar::GetPhase() const {
  std::lock_guard lock(mu_);
  return phase_;
}

void BusyBar::OnMTimer() {
  {
    std::lock_guard lock(mu_);
    if (!running_) return;
    // The phase wraps at 100. With speed 3 it runs 0, 3, ..., 99, then 2. A stopped bar returns
    // without notice.
    phase_ = (phase_ + speed_) % 100;
  }
  Changed();
}

void MEdit::SetHint(const std::u16string& hint) {
  {
    std::lock_guard lock(mu_);
    hint_ = hint;
  }
  Changed();
}

std::u16string MEdit::GetHint() const {
  std::lock_guard lock(mu_);
  return hint_;
}

void MEdit::SetLimitText(int chars) {
  {
    std::lock_guard lock(mu_);
    limit_ = std::max(0, chars);
    // A negative limit becomes 0 (no limit). A new positive limit also cuts the current text
    // without a message: limit 3 turns "12345" into "123".
    if (limit_ > 0 && int(title_.size()) > limit_) title_.resize(size_t(limit_));
  }
  Changed();
}

int MEdit::GetLimitText() const {
  std::lock_guard lock(mu_);
  return limit_;
}

void MEdit::SetNumberOnly(bool number_only) {
  std::lock_guard lock(mu_);
  number_only_ = number_only;
}

bool MEdit::IsNumberOnly() const {
  std::lock_guard lock(mu_);
  return number_only_;
}

void MEdit::SetReadOnly(bool read_only) {
  {
    std::lock_guard lock(mu_);
    read_only_ = read_only;
  }
  Changed();
}

bool MEdit::IsReadOnly() const {
  std::lock_guard lock(mu_);
  return read_only_;
}

void MEdit::SetTitle(const std::u16string& title) {
  {
    std::lock_guard lock(mu_);
    std::u16string t = title;
    // The text is cut before the comparison, so an over-long text whose first limit_ characters
    // are already shown changes nothing.
    if (limit_ > 0 && int(t.size()) > limit_) t.resize(size_t(limit_));
    if (t == title_) return;
    title_ = std::move(t);
  }
  Changed();
}

std::u16string MEdit::Filter(const std::u16string& text) const {
  std::lock_guard lock(mu_);
  std::u16string out;
  for (char16_t c : text) {
    // In number-only mode a digit is kept, and so is a '-' while nothing has been kept yet. For
    // example, "a-1-2" gives "-12".
    if (number_only_ && !(c >= u'0' && c <= u'9') && !(c == u'-' && out.empty())) continue;
    out += c;
  }
  // The limit is applied after filtering, so it counts kept characters only.
  if (limit_ > 0 && int(out.size()) > limit_) out.resize(size_t(limit_));
  return out;
}

bool MEdit::UserFocus() {
  if (!AcceptsInput()) return false;
  if (!HasFocus()) SetFocus();
  return true;
}

bool MEdit::UserSetText(const std::u16string& text) {
  if (!AcceptsInput() || IsReadOnly()) return false;
  const std::u16string filtered = Filter(text);
  // When the filter leaves the text as shown, this returns true without kTextChanged, so a refused
  // keystroke sends nothing.
  if (filtered == GetTitle()) return true;
  SetTitle(filtered);
  Emit(msg::kTextChanged);
  return true;
}

bool MEdit::UserPressEnter() {
  if (!AcceptsInput()) return false;
  Emit(msg::kClick);
  return true;
}

bool MEdit::UserLeave() {
  if (!HasFocus()) return false;
  // Clearing the dialog's focus control is the whole leave action; kEditLeft itself comes from
  // OnFocusChanged.
  if (MDialog* d = GetDialog()) d->SetFocusControl(nullptr);
  return true;
}

void MEdit::OnFocusChanged(bool focused) { Emit(focused ? msg::kEditEntered : msg::kEditLeft); }

// The constructor only switches the digit filter on; SetNumberOnly(false) can still turn it off.
NumberEdit::NumberEdit() { SetNumberOnly(true); }

}  // namespace rodent
