/*
 * Implements the dialog's window lifecycle, modal loop, focus, control registry and shared
 * animation timer. Window callbacks forward to overridable hooks. Controls reach OnMessage through
 * DispatchControlMessage, which runs it at once on the UI thread and posts it from other threads.
 * controls_ and animated_ share controls_mu_, while focus, modal state and timer state are
 * atomics. A modal run needs a created window and a current backend; only the first EndModal sets
 * the result.
 */
#include "ui/mdialog.h"

#include <algorithm>

#include "ui/ui_backend.h"
#include "ui/ui_loop.h"

namespace rodent {

MDialog::MDialog() = default;

MDialog::~MDialog() {
  if (IsWindow()) DestroyWindow();
}

int MDialog::OnInitDialog() {
  InitUI(GetClientRect());
  return 1;
}

void MDialog::OnMinimize() { ShowWindow(sw::kMinimize); }

void MDialog::OnMaximize() { ShowWindow(IsZoomed() ? sw::kRestore : sw::kMaximize); }

void MDialog::InitUI(Rect) {}
void MDialog::UISize(Rect) {}
int MDialog::OnMessage(int, int, WParam, LParam) { return 0; }
int MDialog::OnNcActivate(bool) { return 1; }
void MDialog::OnTimer(int) {}
int MDialog::OnDestroy() { return 1; }
void MDialog::Close() { DestroyWindow(); }

LResult MDialog::OnWindowMessage(unsigned message, WParam w, LParam) {
  if (message == wm::kClose) {
    if (IsModal() && !IsModalEnded()) {
      // On a modal dialog that has not ended, a close with a nonzero w ends it with w as the
      // result, and a w of 0 means Cancel. Other dialogs are hidden, not destroyed.
      EndModal(w != 0 ? int(w) : kIdCancel);
    } else {
      ShowWindow(sw::kHide);
    }
  }
  return 0;
}

void MDialog::OnCreated() {
  // Reset here so a window created again can run another modal loop.
  modal_ended_ = false;
  modal_result_ = 0;
  OnInitDialog();
  UpdateAnimationTimer();
}

void MDialog::OnWindowDestroyed() {
  focus_ = nullptr;
  // The flag is cleared without KillTimer because the timers went with the window. A later
  // UpdateAnimationTimer then sees it stopped and starts a fresh timer.
  mtimer_running_ = false;  // the window's timers are gone
  OnDestroy();
  // Destroying a modal window ends its loop with result 0 unless it has already ended.
  if (IsModal() && !IsModalEnded()) EndModal(0);
}

void MDialog::OnTimerFired(int id) {
  if (id == kAnimationTimerId) {
    TickAnimations();
    return;
  }
  OnTimer(id);
}

void MDialog::OnResized() { UISize(GetClientRect()); }

void MDialog::OnActivate(bool active) { OnNcActivate(active); }

int MDialog::ShowModal(int show) {
  if (!IsWindow()) return -1;
  UiBackend* backend = CurrentUiBackend();
  if (!backend) return -1;
  modal_ = true;
  if (show != 0) ShowWindow(sw::kShow);
  // An EndModal made during showing or earlier skips the loop. If the loop returns without an end,
  // result 0 is recorded.
  if (!IsModalEnded()) backend->RunModal(*this);
  if (!IsModalEnded()) EndModal(0);
  const int result = ModalResult();
  modal_ = false;
  // The window is destroyed after every modal run, so showing again needs a new window.
  if (IsWindow()) DestroyWindow();
  return result;
}

void MDialog::DoOK() { EndModal(kIdOk); }
void MDialog::DoCancel() { EndModal(kIdCancel); }

void MDialog::EndModal(int result) {
  bool expected = false;
  // The compare-exchange lets any thread end the dialog; a second end keeps the first result.
  // Waking the loop lets RunModal notice the end.
  if (!modal_ended_.compare_exchange_strong(expected, true)) return;  // the first end wins
  modal_result_ = result;
  if (UiLoop* loop = CurrentUiLoop()) loop->Wake();
}

void MDialog::SetMTimer(int ms) {
  mtimer_ms_ = std::max(ms, 0);
  // The running timer is killed first so the new interval takes effect. UpdateAnimationTimer
  // restarts it with mtimer_ms_ if it is still wanted; an interval of 0 or less keeps it stopped.
  RunOnUi([this] {
    if (mtimer_running_.exchange(false)) KillTimer(kAnimationTimerId);
    UpdateAnimationTimer();
  });
}

// The decision is taken on the UI thread only, so starts and stops asked for
// by several threads cannot arrive out of order.
void MDialog::UpdateAnimationTimer() {
  UiLoop* loop = CurrentUiLoop();
  if (!loop) return;
  if (!loop->IsUiThread()) {
    RunOnUi([this] { UpdateAnimationTimer(); });
    return;
  }
  const int ms = mtimer_ms_.load();
  bool animating = false;
  {
    std::lock_guard lock(controls_mu_);
    // Only registered controls count, and only while they report IsAnimating.
    for (MControl* c : animated_)
      if (c->IsAnimating()) {
        animating = true;
        break;
      }
  }
  const bool want = ms > 0 && animating && IsWindow();
  // exchange stores the new state and returns the old one. When they match nothing changes, so
  // repeated calls do not restart the timer.
  if (mtimer_running_.exchange(want) == want) return;
  if (want)
    SetTimer(kAnimationTimerId, ms);
  else
    KillTimer(kAnimationTimerId);
}

MControl* MDialog::FindControl(ControlId id) const {
  std::lock_guard lock(controls_mu_);
  for (const auto& c : controls_)
    if (c->GetID() == id) return c.get();
  return nullptr;
}

// Returns every control with this id, in the order they were adopted.
std::vector<MControl*> MDialog::FindControls(ControlId id) const {
  std::vector<MControl*> out;
  std::lock_guard lock(controls_mu_);
  for (const auto& c : controls_)
    if (c->GetID() == id) out.push_back(c.get());
  return out;
}

std::vector<MControl*> MDialog::AllControls() const {
  std::vector<MControl*> out;
  std::lock_guard lock(controls_mu_);
  out.reserve(controls_.size());
  for (const auto& c : controls_) out.push_back(c.get());
  return out;
}

MControl* MDialog::GetFocusControl() const { return focus_.load(); }

void MDialog::SetFocusControl(MControl* control) {
  MControl* old = focus_.load();
  if (old == control) return;
  // The new focus is stored before the old control is told, so during OnFocusChanged(false) the
  // old control no longer has focus.
  focus_ = control;
  if (old) {
    old->OnFocusChanged(false);
    NotifyControlChanged(*old);
  }
  // Checked again because the old control's handler may have moved the focus; in that case the new
  // control is not told.
  if (control && focus_ == control) {
    control->OnFocusChanged(true);
    NotifyControlChanged(*control);
  }
}

void MDialog::KillFocus() {
  UiLoop* loop = CurrentUiLoop();
  if (loop && !loop->IsUiThread()) {
    RunOnUi([this] { KillFocus(); });
    return;
  }
  SetFocusControl(nullptr);
}

int MDialog::DispatchControlMessage(int id, int kind, WParam w, LParam l) {
  UiLoop* loop = CurrentUiLoop();
  if (!loop) return 0;
  // On the UI thread OnMessage's answer is returned, or 0 once the window is gone. From other
  // threads the call returns 0 at once and OnMessage runs later on the UI thread.
  if (loop->IsUiThread()) return IsWindow() ? OnMessage(id, kind, w, l) : 0;
  RunOnUi([this, id, kind, w, l] { OnMessage(id, kind, w, l); });
  return 0;
}

void MDialog::RegisterMTimer(MControl* control, bool on) {
  std::lock_guard lock(controls_mu_);
  auto it = std::find(animated_.begin(), animated_.end(), control);
  if (on && it == animated_.end()) animated_.push_back(control);
  if (!on && it != animated_.end()) animated_.erase(it);
}

void MDialog::TickAnimations() {
  std::vector<MControl*> animated;
  {
    std::lock_guard lock(controls_mu_);
    // Ticks a copy, so OnMTimer can add or remove registrations without disturbing the loop.
    animated = animated_;
  }
  for (MControl* c : animated) c->OnMTimer();
  UpdateAnimationTimer();  // the last animation may have ended
}

void MDialog::AdoptControl(std::unique_ptr<MControl> control) {
  MControl* raw = control.get();
  {
    std::lock_guard lock(controls_mu_);
    controls_.push_back(std::move(control));
  }
  // The view is told outside the lock, after the control is in the registry.
  NotifyControlChanged(*raw);
}

}  // namespace rodent
