#pragma once
// MDialog: the window class every dialog of the application derives from.  It
// owns its controls and calls the virtual operations below, in this order of
// declaration.
//
// Life of a dialog:  Create() -> OnInitDialog() (the base calls InitUI with the
// client rectangle) -> shown -> OnMessage() for every control message,
// OnWindowMessage() for posted messages, OnTimer() for timers -> ShowModal()
// returns / DestroyWindow() -> OnDestroy().  The caller deletes the object.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ui/mcontrol.h"
#include "ui/mwindow.h"

namespace rodent {

class MDialog : public MWindow, public ControlContainer {
 public:
  MDialog();
  ~MDialog() override;

  // --- Virtual operations (override in dialogs) ---------------------------
  // After Create.  The base calls InitUI(GetClientRect()) and returns 1;
  // overrides call the base first.
  virtual int OnInitDialog();
  // The base minimises the window.
  virtual void OnMinimize();
  // The base maximises the window, or restores it when it is maximised.
  virtual void OnMaximize();
  // Creates the controls for the client rectangle.  Base: nothing.
  virtual void InitUI(Rect client);
  // Lays the controls out again after a size change.  Base: nothing.
  virtual void UISize(Rect client);
  // A control message (id, msg:: kind, w, l); returns 1 when handled.  Base: 0.
  virtual int OnMessage(int id, int kind, WParam w, LParam l);
  // The window became active or inactive.  Base: returns 1.
  virtual int OnNcActivate(bool active);
  // Timer `id` of SetTimer fired.  Base: nothing.
  virtual void OnTimer(int id);
  // The window is being destroyed.  Base: returns 1.
  virtual int OnDestroy();
  // The dialog's own close: release what it owns, end with DestroyWindow().
  // Base: DestroyWindow().
  virtual void Close();

  // wm::kClose: ends a modal run with w (kIdCancel when w is 0); hides a
  // window that does not run modally.  Other messages: 0.
  LResult OnWindowMessage(unsigned message, WParam w, LParam l) override;

  // --- Modal run ---------------------------------------------------------
  // Shows the dialog (show: 0 hidden, any other value shown; 5 and 1 alike) and
  // runs until DoOK/DoCancel/EndModal or destruction; then destroys the window
  // and returns the result: 1 (DoOK), 2 (DoCancel), the EndModal value, or 0
  // when the window was destroyed without a result.  -1 when not created.
  // UI thread.
  int ShowModal(int show = 1);
  // Ends a modal run with 1 / 2 / `result`.  Any thread (the worker ends the
  // firmware progress window this way).  Before ShowModal the result is kept
  // and the run returns at once.
  void DoOK();
  void DoCancel();
  void EndModal(int result);
  bool IsModal() const { return modal_.load(); }
  bool IsModalEnded() const { return modal_ended_.load(); }
  int ModalResult() const { return modal_result_.load(); }

  // Animation timer: every `ms` the controls registered with AddMTimer tick.
  // 0 stops it.  The timer only runs while a registered control is animating
  // (MControl::IsAnimating), so an idle window never wakes.  Any thread.
  void SetMTimer(int ms);
  // True while the animation timer is running.
  bool AnimationTimerRunning() const { return mtimer_running_.load(); }

  // --- Controls ----------------------------------------------------------
  // The first control with this id (pages searched too), or null.  Any thread.
  MControl* FindControl(ControlId id) const;
  template <class T>
  T* FindControlAs(ControlId id) const {
    return dynamic_cast<T*>(FindControl(id));
  }
  // Every control with this id (some ids are shared, e.g. a check box group).
  std::vector<MControl*> FindControls(ControlId id) const;
  // All controls in creation order.
  std::vector<MControl*> AllControls() const;

  // The control with the keyboard focus, or null.  KillFocus() takes it away
  // (edits send msg::kEditLeft).  UI thread.
  MControl* GetFocusControl() const;
  void KillFocus();

  // Sends a control message to OnMessage: at once on the UI thread, else posted
  // (answer 0).  Used by the controls.
  int DispatchControlMessage(int id, int kind, WParam w, LParam l);

  // --- For the controls and back ends ------------------------------------
  void SetFocusControl(MControl* control);  // UI thread
  void RegisterMTimer(MControl* control, bool on);
  // Starts or stops the animation timer after a registered control began or
  // ended an animation.  Any thread.
  void UpdateAnimationTimer();
  // Adopts a control made by a container (the dialog owns every control).
  void AdoptControl(std::unique_ptr<MControl> control);

 protected:
  MDialog* OwnerDialog() override { return this; }
  void OnCreated() override;
  void OnWindowDestroyed() override;
  void OnTimerFired(int id) override;
  void OnResized() override;
  void OnActivate(bool active) override;

 private:
  void TickAnimations();

  mutable std::mutex controls_mu_;
  std::vector<std::unique_ptr<MControl>> controls_;  // owned, creation order
  std::vector<MControl*> animated_;
  std::atomic<int> mtimer_ms_{0};             // requested tick; 0 is off
  std::atomic<bool> mtimer_running_{false};   // the timer is started
  std::atomic<MControl*> focus_{nullptr};  // changed on the UI thread, read anywhere
  std::atomic<bool> modal_{false};
  std::atomic<bool> modal_ended_{false};
  std::atomic<int> modal_result_{0};
};

// The timer id the animation timer uses; dialogs must not use it.
constexpr int kAnimationTimerId = 0x7FFF0001;

}  // namespace rodent
