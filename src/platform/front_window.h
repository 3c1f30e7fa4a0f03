#pragma once
// The window in front on an X11 desktop, followed by events: the root
// window's _NET_ACTIVE_WINDOW property changes, and the process behind the
// new active window is read from its _NET_WM_PID. No thread: the UI loop
// watches fd() and calls Process().
//
// On a Wayland session no program is told which window is in front, so
// Start() refuses there (XWayland's root window only knows X11 programs).
#include <functional>
#include <memory>
#include <string>

#include "common/running_program.h"

namespace rodent {

class X11FrontWindow {
 public:
  // The front window: pid 0 when unknown (no window, a window without
  // _NET_WM_PID), classes from its WM_CLASS.
  using Callback = std::function<void(const FrontWindow&)>;

  explicit X11FrontWindow(Callback callback);
  ~X11FrontWindow();
  X11FrontWindow(const X11FrontWindow&) = delete;
  X11FrontWindow& operator=(const X11FrontWindow&) = delete;

  // Whether this session can tell the front window: an X11 display and no
  // Wayland session.
  static bool Available();
  // Connects and starts following; the callback runs once at once with the
  // current front window. False (and why) when it cannot.
  bool Start(std::string& why);
  int fd() const;
  // Reads what arrived; calls the callback when the front window changed.
  // False once the display has gone (stop watching fd() then).
  bool Process();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Callback callback_;
};

}  // namespace rodent
