#pragma once
// What a back end (the Qt view, or the headless back end of the tests) provides
// to the toolkit.  Exactly one back end is installed at a time; windows are
// created through it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui_types.h"

namespace rodent {

class FileDialogs;
class MDialog;
class MWindow;
class TrayIcon;
class UiLoop;

// A popup menu as the back end shows it (a copy of the MenuWnd's items).
struct MenuItem {
  std::u16string text;
  int id = 0;           // 0 for a separator
  bool enabled = true;
  bool checked = false;
};
struct MenuSpec {
  MWindow* parent = nullptr;  // receives the notification
  Point screen_point;
  unsigned message = 0;       // notification message posted to the parent
  int value = 0;              // posted as w; the chosen id is posted as l
  std::vector<MenuItem> items;
};

// The scale at which a window of width x height fits in `area`: 1 when it
// fits, else the larger of the smaller of the two ratios and kMinViewScale
// (below it texts would no longer be legible; the window then overlaps the
// panels rather than shrink further).
inline constexpr float kMinViewScale = 0.5f;
float FitScale(int width, int height, Rect area);

class UiBackend {
 public:
  virtual ~UiBackend() = default;

  virtual UiLoop& Loop() = 0;

  // A window was created / is being destroyed (UI thread).  The view builds or
  // drops its widgets and installs or removes the window's observer.
  virtual void WindowCreated(MWindow& window) = 0;
  virtual void WindowDestroyed(MWindow& window) = 0;
  // Runs `then` once the first frame of `window` (about to be created, or
  // created) is on the screen, so that work the first frame does not need
  // waits for it (UI thread). A back end that draws nothing, and a window
  // that is not shown, run it at once.
  virtual void AfterFirstFrame(MWindow& /*window*/, std::function<void()> then) { then(); }

  // Runs `dialog` modally until dialog.IsModalEnded(); returns when it ended or
  // when the back end gave up (headless: unanswered and idle).
  virtual void RunModal(MDialog& dialog) = 0;

  // Shows a popup menu; choosing an item posts (spec.message, spec.value, id)
  // to spec.parent.  Never blocks.
  virtual void ShowMenu(const MenuSpec& spec) = 0;
  // Closes the open popup menu, if any, without a choice.
  virtual void CloseMenus() = 0;

  virtual FileDialogs& Files() = 0;
  virtual std::unique_ptr<TrayIcon> CreateTrayIcon() = 0;

  // A desktop notification (the session's notification service); never
  // blocks, and is dropped where there is no such service.
  virtual void Notify(const std::u16string& /*title*/, const std::u16string& /*body*/) {}

  // The mouse pointer in screen coordinates and the usable desktop area.
  virtual Point CursorPos() = 0;
  virtual Rect WorkArea() = 0;

  // The drawing scale of a new window of `rect` (see MWindow::GetViewScale):
  // FitScale of its size in the work area, so that a window larger than the
  // desktop (less its panels) is drawn smaller as a whole.
  virtual float ViewScaleFor(Rect rect) { return FitScale(rect.Width(), rect.Height(), WorkArea()); }
  // The longest time between the two clicks of a double click, in ms.
  virtual int DoubleClickMs() { return 400; }
};


// Installs the back end (not owned; null removes it).  Done once at start-up
// (the window program) or by a test fixture.
void SetUiBackend(UiBackend* backend);
UiBackend* CurrentUiBackend();
// The loop of the installed back end, or null.
UiLoop* CurrentUiLoop();

}  // namespace rodent
