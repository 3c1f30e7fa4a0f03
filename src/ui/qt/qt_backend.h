#pragma once
// The Qt back end: draws every toolkit window with Qt Widgets.  Create the
// QApplication first, then one QtBackend (it installs itself and removes itself
// when destroyed).
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "ui/file_dialogs.h"
#include "ui/qt/qt_loop.h"
#include "ui/ui_backend.h"

class QMenu;
class QWidget;

namespace rodent {

class ControlView;
class MControl;
class WindowView;

class QtBackend final : public QObject, public UiBackend, private FileDialogs {
 public:
  QtBackend();
  ~QtBackend() override;

  // The widget of a window / a control (for tests and screenshots); null when none.
  WindowView* ViewOf(const MWindow& window) const;
  ControlView* ViewOf(const MControl& control) const;
  // Runs the GUI event loop's pending work now (tests, screenshots).
  static void ProcessEvents();
  // Whether windows larger than the work area are drawn smaller to fit it
  // (on by default; a screenshot draws them at their own size).
  void SetFitToWorkArea(bool fit) { fit_to_work_area_ = fit; }

  // UiBackend
  UiLoop& Loop() override { return loop_; }
  void WindowCreated(MWindow& window) override;
  void AfterFirstFrame(MWindow& window, std::function<void()> then) override;
  void WindowDestroyed(MWindow& window) override;
  void RunModal(MDialog& dialog) override;
  void ShowMenu(const MenuSpec& spec) override;
  void CloseMenus() override;
  FileDialogs& Files() override { return *this; }
  std::unique_ptr<TrayIcon> CreateTrayIcon() override;
  Point CursorPos() override;
  Rect WorkArea() override;
  float ViewScaleFor(Rect rect) override { return fit_to_work_area_ ? UiBackend::ViewScaleFor(rect) : 1.0f; }
  int DoubleClickMs() override;
  void Notify(const std::u16string& title, const std::u16string& body) override;

 protected:
  // Key presses and releases in our windows become raw key events.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::u16string OpenFile(MWindow* owner, const std::u16string& title, const FileFilter& filter) override;
  std::u16string SaveFile(MWindow* owner, const std::u16string& title, const FileFilter& filter,
                          const std::u16string& suggested_name) override;
  QWidget* WidgetOf(MWindow* window) const;

  QtUiLoop loop_;
  std::map<const MWindow*, WindowView*> views_;
  // Work waiting for the view of a window not created yet.
  std::map<const MWindow*, std::vector<std::function<void()>>> after_first_frame_;
  std::vector<QPointer<QMenu>> menus_;
  bool fit_to_work_area_ = true;
  quint64 last_key_stamp_ = 0;
  int last_key_type_ = 0;
  quint32 last_key_code_ = 0;
};

// Virtual-key code for a Qt key when no translator is installed (letters,
// digits, a few named keys); 0 otherwise.  Qt names one key for both Shift
// keys (and Control, Alt, Meta); the X11 key code tells the right-hand ones.
int FallbackVkForQtKey(int qt_key, quint32 native_code = 0);

}  // namespace rodent
