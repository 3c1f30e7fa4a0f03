#pragma once
// The top-level widget of one toolkit window.  Its observer collects the
// changes reported from any thread and schedules one sync on the GUI thread;
// the sync updates the changed controls' widgets and repaints them.
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace rodent {

class ControlView;
class MControl;
class MWindow;
class UiLoop;

class WindowView final : public QWidget {
 public:
  WindowView(MWindow& window, UiLoop& loop, QWidget* parent);
  ~WindowView() override;

  MWindow& window() const { return window_; }
  // The widget drawing `control`, or null.
  ControlView* ViewOf(const MControl* control) const;
  // Brings everything up to date now (GUI thread).
  void SyncAll();
  // Stops listening to the model (before the window goes away).
  void Detach();

  // Runs `then` once the window's first frame has been drawn and handed to
  // the display: at once when that has happened or the window is hidden, and
  // at the latest kFirstFrameWaitMs after the call (a display that never
  // exposes the window).
  void WhenFirstFrame(std::function<void()> then);
  static constexpr int kFirstFrameWaitMs = 1000;

  // Paint events of all windows so far (for the benchmark).
  static long long PaintCount();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  class Observer;
  class FirstFrame;
  void FirstFrameDrawn();
  void SyncDirty();
  void SyncWindow();
  ControlView* Ensure(MControl* control);

  MWindow& window_;
  std::shared_ptr<Observer> observer_;
  std::map<const MControl*, ControlView*> views_;
  unsigned front_requests_seen_ = 0;  // MWindow::FrontRequests acted on
  bool dragging_ = false;      // moved by us, following the pointer
  bool system_moving_ = false;  // moved by the window manager
  QPoint drag_offset_;
  FirstFrame* first_frame_watch_ = nullptr;  // child object, until the first expose
  bool first_frame_drawn_ = false;
  std::vector<std::function<void()>> after_first_frame_;
};

}  // namespace rodent
