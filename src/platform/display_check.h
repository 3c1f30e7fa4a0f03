#pragma once
// Before the window program starts Qt: is there a display Qt can use? Qt ends
// the process with an abort when none of the platform plugins it tries can
// start, so the program looks first and says why in one line instead.
//
// The platform plugins tried, in order:
//  - the "-platform" argument or QT_QPA_PLATFORM, when given ("name[:options]",
//    several separated by ';'): the user's choice is kept as it is and only
//    checked;
//  - otherwise the session's own first (Wayland in a Wayland session, except
//    under GNOME, where Qt prefers X11 through Xwayland), then the other one.
//    The reachable ones are handed to Qt as its "-platform" list.
// X11 ("xcb") is usable when a connection to $DISPLAY succeeds (including its
// authorisation), Wayland when the compositor's socket accepts a connection
// ($WAYLAND_DISPLAY, or "wayland-0", below $XDG_RUNTIME_DIR unless absolute;
// or an inherited $WAYLAND_SOCKET). Other plugins (offscreen, minimal, vnc,
// eglfs, linuxfb...) need no display server and count as usable.
#include <functional>
#include <string>
#include <vector>

namespace rodent {

// What the choice depends on.
struct DisplayEnvironment {
  std::string platform_argument;  // the value of "-platform" on the command line
  std::string qt_qpa_platform;
  std::string xdg_session_type;
  std::string xdg_current_desktop;
  std::string xdg_session_desktop;
  std::string display;
  std::string wayland_display;
  std::string wayland_socket;
  std::string xdg_runtime_dir;

  // From this process's environment and command line.
  static DisplayEnvironment FromProcess(int argc, const char* const* argv);
};

// How a display server is tried.
struct DisplayProbes {
  std::function<bool(const std::string& display)> x11;          // an X display name (":0")
  std::function<bool(const std::string& socket_path)> wayland;   // a Wayland socket path
};
// Connects for real: X11 through libxcb, Wayland with a Unix socket.
DisplayProbes SystemDisplayProbes();

struct DisplayChoice {
  bool usable = false;
  // The plugin list to hand to Qt as "-platform"; empty when the user's own
  // choice stands (or nothing is usable).
  std::string platform;
  // When not usable: why, in one line ("DISPLAY is not set; no Wayland ...").
  std::string problem;
};

DisplayChoice ChooseDisplayPlatform(const DisplayEnvironment& env, const DisplayProbes& probes);

// The Wayland socket a client would use, or empty when none can be named.
std::string WaylandSocketPath(const DisplayEnvironment& env);

}  // namespace rodent
