/*
 * Implements the top-level window state that every dialog builds on: geometry, visibility, timers
 * and posted messages. This state is kept under the window's mutex and reported to the view's
 * observer after each change. A process-wide registry lists created windows, so lookups by title
 * work from any thread. Work that must run on the UI thread is posted with a shared Life token.
 * DestroyWindow clears that token's alive flag, so posted messages, show requests and timer
 * callbacks arriving afterwards are dropped. Sizes are kept in client units, and the view scale
 * converts them to screen pixels.
 */
#include "ui/mwindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/key_input.h"
#include "ui/ui_backend.h"
#include "ui/ui_loop.h"

namespace rodent {
namespace {
// Created windows, in creation order.  Lock order: this registry before a
// window's own lock.
std::mutex& RegistryMutex() {
  static std::mutex mu;
  return mu;
}
std::vector<MWindow*>& Registry() {
  static std::vector<MWindow*> windows;
  return windows;
}
int Scaled(int length, float scale) { return static_cast<int>(std::lround(static_cast<float>(length) * scale)); }
int Unscaled(int length, float scale) { return static_cast<int>(std::lround(static_cast<float>(length) / scale)); }

// Removes every entry for the window. A window that is not listed leaves the registry unchanged,
// so both DestroyWindow and the destructor can call it.
void Unregister(MWindow* w) {
  std::lock_guard lock(RegistryMutex());
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), w), r.end());
}
}  // namespace

MWindow::MWindow() = default;

MWindow::~MWindow() {
  if (IsWindow()) DestroyWindow();
  // This repeats the removal done in DestroyWindow and changes nothing when the window was already
  // removed.
  Unregister(this);
}

bool MWindow::Create(MWindow* parent, const std::u16string& title, uint32_t style, uint32_t ex_style,
                     Rect rect) {
  UiBackend* backend = CurrentUiBackend();
  if (!backend) return false;
  const float scale = backend->ViewScaleFor(rect);
  {
    std::lock_guard lock(mu_);
    // A second Create on a live window fails without touching its state.
    if (created_) return false;
    // A back-end scale of 0 or less is treated as 1, so Unscaled never divides by zero.
    view_scale_ = scale > 0 ? scale : 1.0f;
    parent_ = parent;
    title_ = title;
    style_ = style;
    ex_style_ = ex_style;
    rect_ = rect;
    normal_rect_ = rect;
    created_ = true;
    visible_ = (style & ws::kVisible) != 0;
    zoomed_ = false;
    iconic_ = false;
    // A topmost flag set before Create survives; the extended style can only add it.
    topmost_ = topmost_ || (ex_style & ws::kExTopmost) != 0;
    // Each creation gets a fresh Life token, so callbacks posted before an earlier DestroyWindow
    // stay dropped after the window is created again.
    life_ = std::make_shared<Life>();
  }
  {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(this);
  }
  // OnCreated runs after the window is marked created and registered, so OnInitDialog can already
  // start timers and be found by title.
  OnCreated();
  backend->WindowCreated(*this);
  NotifyWindowChanged();
  return true;
}

bool MWindow::DestroyWindow() {
  std::shared_ptr<Life> life;
  {
    std::lock_guard lock(mu_);
    if (!created_) return false;
    life = life_;
  }
  // Timers are stopped before the alive flag drops; a timer callback already queued is still
  // filtered by the flag.
  if (UiLoop* loop = CurrentUiLoop()) {
    for (auto& [id, handle] : timers_) loop->StopTimer(handle);
  }
  timers_.clear();
  // From here on, every callback posted with this token is dropped.
  life->alive = false;
  Unregister(this);
  ForgetRawKeyboardTarget(this);
  OnWindowDestroyed();
  if (UiBackend* backend = CurrentUiBackend()) backend->WindowDestroyed(*this);
  {
    std::lock_guard lock(mu_);
    // created_ is cleared only after the hooks, so OnWindowDestroyed and the back end still see
    // IsWindow() as true.
    created_ = false;
    visible_ = false;
    active_ = false;
  }
  // The observer is dropped, so later setter calls on the destroyed object notify no one.
  SetObserver(nullptr);
  return true;
}

bool MWindow::IsWindow() const {
  std::lock_guard lock(mu_);
  return created_;
}

MWindow* MWindow::GetSafeHwnd() { return IsWindow() ? this : nullptr; }

void MWindow::RunOnUi(std::function<void()> fn) {
  UiLoop* loop = CurrentUiLoop();
  if (!loop) return;
  // On the UI thread fn runs at once, even for a window that is not created.
  if (loop->IsUiThread()) {
    fn();
    return;
  }
  std::shared_ptr<Life> life;
  {
    std::lock_guard lock(mu_);
    // Off the UI thread nothing is posted for a window that is not created.
    if (!created_) return;
    life = life_;
  }
  loop->Post([life, fn = std::move(fn)] {
    if (life->alive) fn();
  });
}

bool MWindow::ShowWindow(int cmd) {
  if (!IsWindow()) return false;
  UiLoop* loop = CurrentUiLoop();
  if (loop && loop->IsUiThread()) {
    ApplyShow(cmd);
    return true;
  }
  // Off the UI thread, plain show and hide update the visible flag at once, so IsVisible answers
  // before the posted ApplyShow runs. Minimise, maximise and restore wait for ApplyShow.
  if (cmd == sw::kHide || cmd == sw::kShow || cmd == sw::kShowNoActivate || cmd == sw::kShowNormal) {
    std::lock_guard lock(mu_);
    visible_ = cmd != sw::kHide;
  }
  NotifyWindowChanged();
  RunOnUi([this, cmd] { ApplyShow(cmd); });
  return true;
}

void MWindow::BringToFront() {
  {
    std::lock_guard lock(mu_);
    if (!created_) return;
    // The request is counted before showing, so the observer notified by ShowWindow already sees
    // the new count.
    ++front_requests_;
  }
  ShowWindow(sw::kShowNormal);
  NotifyWindowChanged();
}

unsigned MWindow::FrontRequests() const {
  std::lock_guard lock(mu_);
  return front_requests_;
}

// Runs on the UI thread. OnResized is called after the lock is released, and only when the
// rectangle actually changed.
void MWindow::ApplyShow(int cmd) {
  bool resized = false;
  {
    std::lock_guard lock(mu_);
    if (!created_) return;
    switch (cmd) {
      case sw::kHide:
        visible_ = false;
        break;
      case sw::kShowNormal:
        visible_ = true;
        iconic_ = false;
        // Showing normally from the zoomed state returns to the rectangle saved at maximise.
        if (zoomed_) {
          zoomed_ = false;
          rect_ = normal_rect_;
          resized = true;
        }
        break;
      case sw::kMinimize:
      case sw::kShowMinimized:
        // Minimising only sets the flag; visibility and rectangle stay as they were.
        iconic_ = true;
        break;
      case sw::kMaximize:
        visible_ = true;
        iconic_ = false;
        if (!zoomed_) {
          UiBackend* backend = CurrentUiBackend();
          // The rectangle before maximising is saved for kShowNormal and kRestore. Without a back
          // end, only the flags change.
          normal_rect_ = rect_;
          if (backend) {
            // The work area on the screen, at the window's scale.
            const Rect area = backend->WorkArea();
            // The work area is in screen pixels and rect_ is in client units. A 1920 by 1040 area
            // at scale 1.5 gives a 1280 by 693 window, which covers the area again once scaled.
            rect_ = Rect{area.left, area.top, area.left + Unscaled(area.Width(), view_scale_),
                         area.top + Unscaled(area.Height(), view_scale_)};
          }
          zoomed_ = true;
          resized = true;
        }
        break;
      case sw::kRestore:
        visible_ = true;
        // Restore first undoes a minimise. A minimised window that is also maximised therefore
        // stays maximised after one restore.
        if (iconic_) {
          iconic_ = false;
        } else if (zoomed_) {
          zoomed_ = false;
          rect_ = normal_rect_;
          resized = true;
        }
        break;
      default:  // kShow, kShowNoActivate and others show the window as it is
        visible_ = true;
        break;
    }
  }
  NotifyWindowChanged();
  if (resized) OnResized();
}

LResult MWindow::OnWindowMessage(unsigned message, WParam, LParam) {
  // The base hides the window on close; it does not destroy it.
  if (message == wm::kClose) ShowWindow(sw::kHide);
  return 0;
}

bool MWindow::PostWindowMessage(unsigned message, WParam w, LParam l) {
  std::shared_ptr<Life> life;
  {
    std::lock_guard lock(mu_);
    if (!created_) return false;
    life = life_;
  }
  UiLoop* loop = CurrentUiLoop();
  if (!loop) return false;
  // The Life copy outlives the window's state. The message is dropped when DestroyWindow ran
  // before the post was handled.
  loop->Post([this, life, message, w, l] {
    if (life->alive) OnWindowMessage(message, w, l);
  });
  return true;
}

LResult MWindow::SendWindowMessage(unsigned message, WParam w, LParam l) {
  // Runs synchronously on the calling thread, with no check that the window is created.
  return OnWindowMessage(message, w, l);
}

MWindow* MWindow::FindWindow(const std::u16string& title) {
  std::lock_guard lock(RegistryMutex());
  for (MWindow* w : Registry()) {
    // The window lock is taken inside the registry lock, keeping the stated order. The first
    // created window that still exists and has a matching title wins.
    std::lock_guard wl(w->mu_);
    if (w->created_ && w->title_ == title) return w;
  }
  return nullptr;
}

bool MWindow::PostToWindow(const std::u16string& title, unsigned message, WParam w, LParam l) {
  std::lock_guard lock(RegistryMutex());
  for (MWindow* win : Registry()) {
    // Only the first window whose title matches is tried. If it cannot post, the result is false
    // even when a later window has the same title.
    if (win->GetTitle() == title) return win->PostWindowMessage(message, w, l);
  }
  return false;
}

bool MWindow::ShowWindowByTitle(const std::u16string& title, int cmd) {
  std::lock_guard lock(RegistryMutex());
  for (MWindow* win : Registry()) {
    if (win->GetTitle() != title) continue;
    UiLoop* loop = CurrentUiLoop();
    std::shared_ptr<Life> life;
    {
      std::lock_guard wl(win->mu_);
      if (!win->created_) return false;
      life = win->life_;
      // Hiding updates the flag at once; other commands take effect only when the posted ApplyShow
      // runs.
      if (cmd == sw::kHide) win->visible_ = false;
    }
    if (!loop) return false;
    loop->Post([win, life, cmd] {
      if (life->alive) win->ApplyShow(cmd);
    });
    return true;
  }
  return false;
}

bool MWindow::SetTimer(int id, int ms) {
  if (!IsWindow()) return false;
  RunOnUi([this, id, ms] { StartTimerOnUi(id, ms); });
  return true;
}

bool MWindow::KillTimer(int id) {
  if (!IsWindow()) return false;
  RunOnUi([this, id] { StopTimerOnUi(id); });
  return true;
}

void MWindow::StartTimerOnUi(int id, int ms) {
  UiLoop* loop = CurrentUiLoop();
  std::shared_ptr<Life> life;
  {
    std::lock_guard lock(mu_);
    if (!created_ || !loop) return;
    life = life_;
  }
  // The old timer with this id is stopped first, so setting an id again restarts it rather than
  // adding a second one.
  StopTimerOnUi(id);
  // Intervals below 1 ms are raised to 1.
  timers_[id] = loop->StartTimer(std::max(ms, 1), [this, life, id] {
    if (life->alive) OnTimerFired(id);
  });
}

void MWindow::StopTimerOnUi(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Without a loop the entry is still forgotten.
  if (UiLoop* loop = CurrentUiLoop()) loop->StopTimer(it->second);
  timers_.erase(it);
}

std::u16string MWindow::GetTitle() const {
  std::lock_guard lock(mu_);
  return title_;
}

void MWindow::SetTitle(const std::u16string& title) {
  {
    std::lock_guard lock(mu_);
    title_ = title;
  }
  NotifyWindowChanged();
}

Rect MWindow::GetWindowRect() const {
  std::lock_guard lock(mu_);
  return rect_;
}

Rect MWindow::GetClientRect() const {
  std::lock_guard lock(mu_);
  // The client rectangle always starts at 0,0 in client units, whatever the view scale.
  return Rect{0, 0, rect_.Width(), rect_.Height()};
}

void MWindow::MoveWindow(Rect screen_rect) {
  bool resized;
  {
    std::lock_guard lock(mu_);
    // Only a size change counts as a resize. A pure move notifies the observer but does not call
    // OnResized.
    resized = screen_rect.Width() != rect_.Width() || screen_rect.Height() != rect_.Height();
    rect_ = screen_rect;
    // While maximised, the normal rectangle is left alone, so restore returns to the pre-maximise
    // geometry.
    if (!zoomed_) normal_rect_ = screen_rect;
  }
  NotifyWindowChanged();
  // OnResized runs on the UI thread; from another thread it is posted.
  if (resized) RunOnUi([this] { OnResized(); });
}

void MWindow::ViewMoved(Rect screen_rect) {
  bool resized;
  {
    std::lock_guard lock(mu_);
    // A size that is the current one on the screen keeps the current client
    // size exactly (rounding must not make a move look like a resize).
    const int w = Scaled(rect_.Width(), view_scale_) == screen_rect.Width() ? rect_.Width()
                                                                             : Unscaled(screen_rect.Width(), view_scale_);
    // Example at scale 0.75: a 302-wide window shows as 227 pixels. When the view reports 227, the
    // width stays 302, where Unscaled(227) alone would give 303 and a false resize.
    const int h = Scaled(rect_.Height(), view_scale_) == screen_rect.Height()
                      ? rect_.Height()
                      : Unscaled(screen_rect.Height(), view_scale_);
    const Rect r{screen_rect.left, screen_rect.top, screen_rect.left + w, screen_rect.top + h};
    resized = r.Width() != rect_.Width() || r.Height() != rect_.Height();
    rect_ = r;
    // While zoomed, the saved normal rectangle is kept for restore.
    if (!zoomed_) normal_rect_ = r;
  }
  if (resized) OnResized();
}

void MWindow::CenterWindow() {
  Rect area;
  MWindow* parent = GetParent();
  if (parent && parent->IsWindow()) {
    area = parent->GetScreenRect();
  } else if (UiBackend* backend = CurrentUiBackend()) {
    area = backend->WorkArea();
  } else {
    return;
  }
  const Rect r = GetWindowRect();
  const Rect on_screen = GetScreenRect();
  // Centring uses the on-screen size, so a scaled window is centred by what it covers. A
  // 430-pixel-wide box on a 1920-wide area gets left = 745, and the new rectangle keeps the
  // client-unit size.
  const int left = area.left + (area.Width() - on_screen.Width()) / 2;
  const int top = area.top + (area.Height() - on_screen.Height()) / 2;
  MoveWindow(Rect{left, top, left + r.Width(), top + r.Height()});
}

Point MWindow::ClientToScreen(Point p) const {
  std::lock_guard lock(mu_);
  // Only the client offset is scaled, because the window origin is already in screen pixels. At
  // scale 0.75, client point (10,20) in a window at (100,100) maps to (108,115).
  return Point{rect_.left + Scaled(p.x, view_scale_), rect_.top + Scaled(p.y, view_scale_)};
}

Rect MWindow::ClientToScreen(Rect c) const {
  const Point a = ClientToScreen(Point{c.left, c.top});
  const Point b = ClientToScreen(Point{c.right, c.bottom});
  // Both corners are converted, so the result covers the scaled size on the screen.
  return Rect{a.x, a.y, b.x, b.y};
}

float MWindow::GetViewScale() const {
  std::lock_guard lock(mu_);
  return view_scale_;
}

Rect MWindow::GetScreenRect() const {
  std::lock_guard lock(mu_);
  return Rect{rect_.left, rect_.top, rect_.left + Scaled(rect_.Width(), view_scale_),
              rect_.top + Scaled(rect_.Height(), view_scale_)};
}

bool MWindow::IsVisible() const {
  std::lock_guard lock(mu_);
  // A window reports visible only while it is created.
  return created_ && visible_;
}
bool MWindow::IsZoomed() const {
  std::lock_guard lock(mu_);
  return zoomed_;
}
bool MWindow::IsIconic() const {
  std::lock_guard lock(mu_);
  return iconic_;
}
void MWindow::SetTopmost(bool topmost) {
  {
    std::lock_guard lock(mu_);
    topmost_ = topmost;
  }
  NotifyWindowChanged();
}
bool MWindow::IsTopmost() const {
  std::lock_guard lock(mu_);
  return topmost_;
}
void MWindow::SetLayered(bool layered) {
  {
    std::lock_guard lock(mu_);
    layered_ = layered;
  }
  NotifyWindowChanged();
}
bool MWindow::IsLayered() const {
  std::lock_guard lock(mu_);
  return layered_;
}
void MWindow::SetIcon(const std::u16string& icon_path) {
  {
    std::lock_guard lock(mu_);
    icon_ = icon_path;
  }
  NotifyWindowChanged();
}
std::u16string MWindow::GetIcon() const {
  std::lock_guard lock(mu_);
  return icon_;
}
bool MWindow::IsActive() const {
  std::lock_guard lock(mu_);
  return active_;
}

void MWindow::LoadBKImage(const std::u16string& image_name) {
  {
    std::lock_guard lock(mu_);
    bk_image_ = image_name;
  }
  NotifyWindowChanged();
}
void MWindow::SetBackMode(int mode, int value) {
  {
    std::lock_guard lock(mu_);
    back_mode_ = mode;
    back_mode_value_ = value;
  }
  NotifyWindowChanged();
}
void MWindow::SetBackColor(ColorRef back, ColorRef text) {
  {
    std::lock_guard lock(mu_);
    has_back_color_ = true;
    back_color_ = back;
    back_text_color_ = text;
  }
  NotifyWindowChanged();
}
std::u16string MWindow::GetBKImage() const {
  std::lock_guard lock(mu_);
  return bk_image_;
}
int MWindow::GetBackMode() const {
  std::lock_guard lock(mu_);
  return back_mode_;
}
int MWindow::GetBackModeValue() const {
  std::lock_guard lock(mu_);
  return back_mode_value_;
}
bool MWindow::GetBackColor(ColorRef* back, ColorRef* text) const {
  std::lock_guard lock(mu_);
  if (back) *back = back_color_;
  if (text) *text = back_text_color_;
  // Returns whether SetBackColor was ever called. The output colours are written either way and
  // are 0 when it was not.
  return has_back_color_;
}

void MWindow::SetObserver(std::shared_ptr<WindowObserver> observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

std::shared_ptr<WindowObserver> MWindow::GetObserver() const {
  std::lock_guard lock(mu_);
  return observer_;
}

void MWindow::NotifyWindowChanged() {
  // The observer is copied under the lock and called outside it. A concurrent SetObserver cannot
  // release it mid-call, and the observer may call back into the window.
  if (auto obs = GetObserver()) obs->WindowChanged(*this);
}

void MWindow::NotifyControlChanged(MControl& control) {
  if (auto obs = GetObserver()) obs->ControlChanged(control);
}

void MWindow::SetActive(bool active) {
  {
    std::lock_guard lock(mu_);
    // OnActivate fires only on a real change; repeated reports of the same state are ignored.
    if (active_ == active) return;
    active_ = active;
  }
  OnActivate(active);
}

}  // namespace rodent
