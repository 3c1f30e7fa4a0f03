/*
 * Implements the state shared by all controls and the containers that create them. A container
 * attaches each new control to its owning dialog and parent control. It then either hands
 * ownership to the dialog and lists the control as a child, or, when it has no dialog, keeps the
 * control in its own unattached list. Setters change state under the control's own lock and call
 * Changed only after the lock is released. Visibility and enabling are inherited along the
 * parent_control_ chain, which AcceptsInput combines for user actions.
 */
#include "ui/mcontrol.h"

#include "ui/mdialog.h"
#include "ui/ui_loop.h"
#include "ui/ui_backend.h"

namespace rodent {

// --- ControlContainer ------------------------------------------------------

std::vector<MControl*> ControlContainer::Children() const {
  // Returns a copy so callers can iterate while controls are being added.
  std::lock_guard lock(children_mu_);
  return children_;
}

MControl* ControlContainer::Adopt(std::unique_ptr<MControl> control, std::u16string_view class_name, int id,
                                  Rect rect, const std::u16string& title, bool area) {
  MControl* raw = control.get();
  MDialog* dialog = OwnerDialog();
  // Attach runs before ownership moves, so the control already knows its dialog when its title is
  // set and when the dialog announces it. Only controls that derive from MControlFont take a
  // title.
  control->Attach(dialog, ContainerControl(), id, std::u16string(class_name), rect, area);
  if (auto* font = dynamic_cast<MControlFont*>(raw)) font->SetTitle(title);
  // Unattached controls are not added to children_, so Children() does not list them.
  if (!dialog) {
    std::lock_guard lock(children_mu_);
    unattached_.push_back(std::move(control));
    return raw;
  }
  {
    std::lock_guard lock(children_mu_);
    // The child entry is recorded before the dialog takes ownership and announces the control.
    children_.push_back(raw);
  }
  dialog->AdoptControl(std::move(control));
  return raw;
}

// --- MControl --------------------------------------------------------------

MControl::MControl() = default;
MControl::~MControl() = default;

void MControl::Attach(MDialog* dialog, MControl* parent_control, int id, std::u16string class_name, Rect rect,
                      bool area) {
  std::lock_guard lock(mu_);
  dialog_ = dialog;
  parent_control_ = parent_control;
  id_ = id;
  class_name_ = std::move(class_name);
  rect_ = rect;
  area_ = area;
}

void MControl::Changed() {
  // A control that is not in a dialog changes without telling anyone.
  if (dialog_) dialog_->NotifyControlChanged(*this);
}

int MControl::Emit(int kind, WParam w, LParam l) {
  // Without a dialog the message is dropped and 0 returned.
  if (!dialog_) return 0;
  return dialog_->DispatchControlMessage(id_, kind, w, l);
}

void MControl::SetRect(Rect rect) {
  {
    std::lock_guard lock(mu_);
    // An equal rectangle returns without notifying, so repeated layout passes cause no view
    // updates.
    if (rect_ == rect) return;
    rect_ = rect;
  }
  Changed();
}

Rect MControl::GetRect() const {
  std::lock_guard lock(mu_);
  return rect_;
}

Rect MControl::GetClientRect() const {
  Rect r = GetRect();
  // Adds each ancestor page's offset. A control at (5, 5) on a page at (20, 30), inside a page at
  // (10, 0), ends at (35, 35).
  for (MControl* p = parent_control_; p; p = p->parent_control_) {
    Rect pr = p->GetRect();
    r.left += pr.left;
    r.right += pr.left;
    r.top += pr.top;
    r.bottom += pr.top;
  }
  return r;
}

void MControl::SetVisible(bool visible) {
  {
    std::lock_guard lock(mu_);
    if (visible_ == visible) return;
    visible_ = visible;
  }
  Changed();
}

bool MControl::IsVisible() const {
  std::lock_guard lock(mu_);
  return visible_;
}

bool MControl::IsShown() const {
  // Walks from the control up through its parent pages; any hidden ancestor hides it even when its
  // own flag is true.
  for (const MControl* c = this; c; c = c->parent_control_)
    if (!c->IsVisible()) return false;
  return true;
}

void MControl::SetEnabled(bool enabled) {
  {
    std::lock_guard lock(mu_);
    if (enabled_ == enabled) return;
    enabled_ = enabled;
  }
  Changed();
}

bool MControl::IsEnabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

bool MControl::IsEffectivelyEnabled() const {
  for (const MControl* c = this; c; c = c->parent_control_)
    if (!c->IsEnabled()) return false;
  return true;
}

void MControl::SetFocus() {
  if (dialog_) dialog_->SetFocusControl(this);
}

bool MControl::HasFocus() const { return dialog_ && dialog_->GetFocusControl() == this; }

void MControl::SetImage(const std::u16string& image_name, int states) {
  {
    std::lock_guard lock(mu_);
    image_ = image_name;
    // A state count of 0 or less is stored as 1.
    image_states_ = states < 1 ? 1 : states;
  }
  Changed();
}

std::u16string MControl::GetImage() const {
  std::lock_guard lock(mu_);
  return image_;
}

int MControl::GetImageStates() const {
  std::lock_guard lock(mu_);
  return image_states_;
}

void MControl::SetTextColor(Argb color) {
  {
    std::lock_guard lock(mu_);
    text_color_ = color;
  }
  Changed();
}

Argb MControl::GetTextColor() const {
  std::lock_guard lock(mu_);
  return text_color_;
}

void MControl::SetTooltip(const std::u16string& text) {
  {
    std::lock_guard lock(mu_);
    tooltip_ = text;
  }
  Changed();
}

std::u16string MControl::GetTooltip() const {
  std::lock_guard lock(mu_);
  return tooltip_;
}

void MControl::AddMTimer() {
  if (!dialog_) return;
  // Registering comes before the update, so the timer decision sees the new list.
  dialog_->RegisterMTimer(this, true);
  dialog_->UpdateAnimationTimer();
}

void MControl::RemoveMTimer() {
  if (!dialog_) return;
  dialog_->RegisterMTimer(this, false);
  dialog_->UpdateAnimationTimer();
}

void MControl::AnimationChanged() {
  if (dialog_) dialog_->UpdateAnimationTimer();
}

// An area never accepts input, whatever its visibility or enabled state.
bool MControl::AcceptsInput() const { return !area_ && IsShown() && IsEffectivelyEnabled(); }

bool MControl::UserClick() {
  // A refused click sends nothing. An accepted one returns true whatever OnMessage answers.
  if (!AcceptsInput()) return false;
  Emit(msg::kClick);
  return true;
}

// --- MControlFont ----------------------------------------------------------

void MControlFont::SetTitle(const std::u16string& title) {
  {
    std::lock_guard lock(mu_);
    // An unchanged title returns early without notifying.
    if (title_ == title) return;
    title_ = title;
  }
  Changed();
}

std::u16string MControlFont::GetTitle() const {
  std::lock_guard lock(mu_);
  return title_;
}

void MControlFont::SetFont(const std::u16string& name, int size, bool bold) {
  {
    // Unlike SetTitle, the font and alignment setters notify even when nothing changed.
    std::lock_guard lock(mu_);
    font_name_ = name;
    font_size_ = size;
    font_bold_ = bold;
  }
  Changed();
}

void MControlFont::SetFontSize(int size) {
  {
    std::lock_guard lock(mu_);
    font_size_ = size;
  }
  Changed();
}

std::u16string MControlFont::GetFontName() const {
  std::lock_guard lock(mu_);
  return font_name_;
}

int MControlFont::GetFontSize() const {
  std::lock_guard lock(mu_);
  return font_size_;
}

bool MControlFont::IsFontBold() const {
  std::lock_guard lock(mu_);
  return font_bold_;
}

void MControlFont::SetAlign(int a) {
  {
    std::lock_guard lock(mu_);
    align_ = a;
  }
  Changed();
}

int MControlFont::GetAlign() const {
  std::lock_guard lock(mu_);
  return align_;
}

}  // namespace rodent
