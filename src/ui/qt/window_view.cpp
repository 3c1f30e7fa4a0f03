#include "ui/qt/window_view.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QWindow>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

#include "common/startup_trace.h"
#include "ui/controls_list.h"
#include "ui/mdialog.h"
#include "ui/qt/control_accessible.h"
#include "ui/qt/control_view.h"
#include "ui/qt/theme.h"
#include "ui/ui_loop.h"

namespace rodent {
namespace {
std::atomic<long long> g_paints{0};

}  // namespace

// Watches the window's first expose: Qt paints and flushes the whole window
// while it handles it, so the frame is on the display when it returns.
class WindowView::FirstFrame final : public QObject {
 public:
  explicit FirstFrame(WindowView* view) : QObject(view), view_(view) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Expose) return false;
    auto* window = static_cast<QWindow*>(watched);
    static_cast<QObject*>(window)->event(e);
    if (window->isExposed()) {
      window->removeEventFilter(this);
      view_->FirstFrameDrawn();
    }
    return true;
  }

 private:
  WindowView* view_;
};

// Collects changes from any thread; one queued sync at a time.
class WindowView::Observer final : public WindowObserver {
 public:
  Observer(WindowView* view, UiLoop& loop) : view_(view), loop_(loop) {}

  void WindowChanged(MWindow&) override {
    window_dirty_.store(true);
    Schedule();
  }
  void ControlChanged(MControl& control) override {
    {
      std::lock_guard lock(mu_);
      dirty_.insert(&control);
    }
    Schedule();
  }
  // GUI thread.
  void Detach() { view_ = nullptr; }
  std::unordered_set<MControl*> TakeDirty() {
    std::lock_guard lock(mu_);
    std::unordered_set<MControl*> out;
    out.swap(dirty_);
    return out;
  }
  bool TakeWindowDirty() { return window_dirty_.exchange(false); }

 private:
  void Schedule() {
    if (pending_.exchange(true)) return;
    std::weak_ptr<Observer> self = self_;
    loop_.Post([self] {
      if (auto o = self.lock()) {
        o->pending_.store(false);
        if (o->view_) o->view_->SyncDirty();
      }
    });
  }

 public:
  std::weak_ptr<Observer> self_;

 private:
  WindowView* view_;  // GUI thread only
  UiLoop& loop_;
  std::mutex mu_;
  std::unordered_set<MControl*> dirty_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> window_dirty_{false};
};

WindowView::WindowView(MWindow& window, UiLoop& loop, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), window_(window) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);
  if (window.GetExStyle() & ws::kExToolWindow) setWindowFlag(Qt::Tool, true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::Window());
  setPalette(pal);
  setAutoFillBackground(false);
  observer_ = std::make_shared<Observer>(this, loop);
  observer_->self_ = observer_;
  window.SetObserver(observer_);
}

WindowView::~WindowView() { Detach(); }

void WindowView::Detach() {
  after_first_frame_.clear();  // the window is going: its waiting work with it
  if (!observer_) return;
  observer_->Detach();
  window_.SetObserver(nullptr);
  observer_.reset();
}

long long WindowView::PaintCount() { return g_paints.load(); }

ControlView* WindowView::ViewOf(const MControl* control) const {
  auto it = views_.find(control);
  return it == views_.end() ? nullptr : it->second;
}

ControlView* WindowView::Ensure(MControl* control) {
  auto it = views_.find(control);
  if (it != views_.end()) return it->second;
  auto* view = new ControlView(control, this);
  views_[control] = view;
  view->raise();
  return view;
}

void WindowView::SyncAll() {
  if (!observer_) return;
  observer_->TakeDirty();
  observer_->TakeWindowDirty();
  SyncWindow();
  auto* dialog = dynamic_cast<MDialog*>(&window_);
  if (!dialog) return;
  for (MControl* c : dialog->AllControls()) Ensure(c)->Sync();
}

void WindowView::SyncDirty() {
  if (!observer_) return;
  if (observer_->TakeWindowDirty()) SyncWindow();
  const auto dirty = observer_->TakeDirty();
  bool container_changed = false;
  for (MControl* c : dirty) {
    Ensure(c)->Sync();
    if (dynamic_cast<MTabLayout*>(c)) container_changed = true;
  }
  if (container_changed) {
    // A page's visibility or place decides its children's.
    for (auto& [control, view] : views_) view->Sync();
  }
}

void WindowView::SyncWindow() {
  const Rect r = window_.GetScreenRect();
  const QRect g(r.left, r.top, r.Width(), r.Height());
  if (geometry() != g) setGeometry(g);
  setWindowTitle(theme::ToQString(window_.GetTitle()));
  const bool top = window_.IsTopmost();
  if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != top) setWindowFlag(Qt::WindowStaysOnTopHint, top);
  const bool visible = window_.IsVisible();
  if (visible && window_.IsIconic()) {
    if (!isMinimized()) showMinimized();
  } else if (visible) {
    const bool appears = !isVisible();
    if (appears || isMinimized()) showNormal();
    if (appears && IsAlertWindow(window_)) {
      // A notice or message box is read out as it appears, once its texts are in.
      QTimer::singleShot(0, this, [this] {
        if (!isVisible() || !AccessibleEventsWanted()) return;
        QAccessibleEvent alert(this, QAccessible::Alert);
        SendAccessibleEvent(alert);
      });
    }
  } else if (isVisible()) {
    hide();
  }
  const unsigned front = window_.FrontRequests();
  if (front != front_requests_seen_ && visible) {
    front_requests_seen_ = front;
    // Above the others and focused; on Wayland activateWindow asks the
    // compositor for activation (it may only mark the window as wanting it).
    raise();
    activateWindow();
  }
  update();
}

void WindowView::WhenFirstFrame(std::function<void()> then) {
  if (first_frame_drawn_ || !isVisible()) {
    then();
    return;
  }
  after_first_frame_.push_back(std::move(then));
  QTimer::singleShot(kFirstFrameWaitMs, this, [this] { FirstFrameDrawn(); });
}

void WindowView::FirstFrameDrawn() {
  if (!first_frame_drawn_) {
    first_frame_drawn_ = true;
    static bool marked = false;  // the first window of the process
    StartupMarkOnce(marked, "painted");
  }
  if (after_first_frame_.empty()) return;
  // After the return to the loop, which also sends the frame's requests.
  QTimer::singleShot(0, this, [this] {
    std::vector<std::function<void()>> work;
    work.swap(after_first_frame_);
    for (auto& then : work) then();
  });
}

bool WindowView::event(QEvent* e) {
  if (e->type() == QEvent::Paint) ++g_paints;
  if (e->type() == QEvent::Show && !first_frame_watch_ && !first_frame_drawn_ && windowHandle()) {
    first_frame_watch_ = new FirstFrame(this);
    windowHandle()->installEventFilter(first_frame_watch_);
  }
  return QWidget::event(e);
}

void WindowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap bk = theme::Image(window_.GetBKImage());
  ColorRef back = 0, text = 0;
  if (!bk.isNull()) {
    p.drawPixmap(rect(), bk);
  } else if (window_.GetBackColor(&back, &text)) {
    p.fillRect(rect(), theme::FromColorRef(back));
  } else {
    p.fillRect(rect(), theme::Window());
  }
  p.setPen(theme::Border());
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void WindowView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || window_.IsZoomed()) return;
  // The window manager moves the window where it can: on Wayland a client
  // cannot place its own window, so following the pointer would do nothing.
  if (isWindow() && windowHandle() && windowHandle()->startSystemMove()) {
    system_moving_ = true;
    return;
  }
  dragging_ = true;
  drag_offset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void WindowView::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - drag_offset_);
}

void WindowView::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  const QRect g = geometry();
  window_.ViewMoved(Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
}

void WindowView::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (!system_moving_) return;
  if (!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) system_moving_ = false;
  const QRect g = geometry();
  window_.ViewMoved(Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
}

void WindowView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The window manager resized the window (a tiling or maximising key, a
  // resize it forced): lay it out again for the size it now has. Our own
  // resizes give back the size the model has (within rounding).
  const Rect model = window_.GetScreenRect();
  if (std::abs(width() - model.Width()) <= 1 && std::abs(height() - model.Height()) <= 1) return;
  const QRect g = geometry();
  window_.ViewMoved(Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  auto* dialog = dynamic_cast<MDialog*>(&window_);
  if (dialog) {
    for (MControl* c : dialog->AllControls()) Ensure(c)->Sync();
  }
}

void WindowView::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) window_.SetActive(isActiveWindow());
  QWidget::changeEvent(e);
}

void WindowView::closeEvent(QCloseEvent* e) {
  // The window manager asked to close: the window decides (wm::kClose).
  e->ignore();
  window_.PostWindowMessage(wm::kClose);
}

}  // namespace rodent
