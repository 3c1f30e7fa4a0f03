/*
 * Decides, before Qt starts, whether some platform plugin can reach a display, and explains in one
 * line when none can. FromProcess() snapshots the command line and environment into a
 * DisplayEnvironment. ChooseDisplayPlatform() either checks each entry of the user's explicit
 * choice, stopping at the first usable one, or tries "xcb" and "wayland" in an order derived from
 * the session and keeps every reachable one. Usable() makes each decision through a DisplayProbes,
 * whose callbacks can be replaced in place of the real connection attempts from
 * SystemDisplayProbes().
 */
#include "platform/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rodent {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  size_t pos = 0;
  // The `<=` lets the last piece after the final ';' be taken, and empty pieces are skipped, so
  // "xcb;;wayland;" gives {"xcb", "wayland"} and "" gives none.
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    if (end > pos) out.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The plugin's name without its options ("xcb:foo" -> "xcb").
std::string PluginName(const std::string& entry) { return Lower(entry.substr(0, entry.find(':'))); }

// rfind(prefix, 0) == 0 is a prefix test, so "wayland-egl" also counts as Wayland.
bool IsWayland(const std::string& plugin) { return plugin == "wayland" || plugin.rfind("wayland-", 0) == 0; }

// Whether one plugin entry can start; `why` gets the reason when not.
bool Usable(const std::string& entry, const DisplayEnvironment& env, const DisplayProbes& probes, std::string* why) {
  // The lowercasing in PluginName makes "XCB:foo" count as xcb.
  const std::string plugin = PluginName(entry);
  if (plugin == "xcb") {
    if (env.display.empty()) {
      *why = "DISPLAY is not set";
      return false;
    }
    // A missing x11 probe counts as an unreachable server.
    if (!probes.x11 || !probes.x11(env.display)) {
      *why = "cannot connect to the X server \"" + env.display + "\"";
      return false;
    }
    return true;
  }
  if (IsWayland(plugin)) {
    // A non-empty WAYLAND_SOCKET is accepted without probing.
    if (!env.wayland_socket.empty()) return true;  // a connection handed down by the compositor
    const std::string path = WaylandSocketPath(env);
    if (path.empty()) {
      *why = "no Wayland compositor (XDG_RUNTIME_DIR is not set)";
      return false;
    }
    if (!probes.wayland || !probes.wayland(path)) {
      *why = env.wayland_display.empty() ? "no Wayland compositor (WAYLAND_DISPLAY is not set)"
                                         : "cannot connect to the Wayland compositor at " + path;
      return false;
    }
    return true;
  }
  return true;  // offscreen, minimal, vnc, eglfs, linuxfb...: no display server to reach
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

}  // namespace

DisplayEnvironment DisplayEnvironment::FromProcess(int argc, const char* const* argv) {
  DisplayEnvironment env;
  // Starts at 1 to skip the program name; `i + 1 < argc` ignores a trailing "-platform" that has
  // no value. Only the separate-argument form is recognised.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      env.platform_argument = argv[i + 1];  // the last one wins, as in Qt
    }
  }
  env.qt_qpa_platform = Env("QT_QPA_PLATFORM");
  env.xdg_session_type = Env("XDG_SESSION_TYPE");
  env.xdg_current_desktop = Env("XDG_CURRENT_DESKTOP");
  env.xdg_session_desktop = Env("XDG_SESSION_DESKTOP");
  env.display = Env("DISPLAY");
  env.wayland_display = Env("WAYLAND_DISPLAY");
  env.wayland_socket = Env("WAYLAND_SOCKET");
  env.xdg_runtime_dir = Env("XDG_RUNTIME_DIR");
  return env;
}

std::string WaylandSocketPath(const DisplayEnvironment& env) {
  // Example: with WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR "/tmp/rt", the name is "wayland-0" and
  // the result is "/tmp/rt/wayland-0"; an absolute WAYLAND_DISPLAY is returned unchanged.
  const std::string name = env.wayland_display.empty() ? "wayland-0" : env.wayland_display;
  // `name` is never empty here because of the "wayland-0" default, so name[0] is valid.
  if (name[0] == '/') return name;
  if (env.xdg_runtime_dir.empty()) return {};
  std::string dir = env.xdg_runtime_dir;
  // The runtime dir is non-empty after the check above, so back() is valid.
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

DisplayChoice ChooseDisplayPlatform(const DisplayEnvironment& env, const DisplayProbes& probes) {
  DisplayChoice choice;
  // The command-line argument takes precedence over QT_QPA_PLATFORM.
  const std::string& chosen = !env.platform_argument.empty() ? env.platform_argument : env.qt_qpa_platform;
  std::vector<std::string> reasons;
  if (!chosen.empty()) {
    for (const std::string& entry : Split(chosen)) {
      std::string why;
      // `platform` stays empty, so Qt is left to use the user's own list as given.
      if (Usable(entry, env, probes, &why)) {
        choice.usable = true;
        return choice;
      }
      reasons.push_back(why);
    }
    // Happens when the choice splits into no entries, such as ";".
    if (reasons.empty()) reasons.push_back("no platform named");
    // Example: "DISPLAY is not set (platform \"xcb\" chosen by QT_QPA_PLATFORM)".
    choice.problem = Join(reasons, "; ") + " (platform \"" + chosen + "\" chosen by " +
                     (!env.platform_argument.empty() ? "-platform" : "QT_QPA_PLATFORM") + ")";
    return choice;
  }

  // Both desktop names are joined and lowercased, so "GNOME" in either one, or as part of a list
  // like "ubuntu:GNOME", is found.
  const std::string desktops = Lower(env.xdg_current_desktop + ":" + env.xdg_session_desktop);
  // Example: session type "wayland" with desktop "KDE" puts wayland first; "wayland" with
  // "ubuntu:GNOME" puts xcb first.
  const bool wayland_first = Lower(env.xdg_session_type) == "wayland" && desktops.find("gnome") == std::string::npos;
  std::vector<std::string> usable;
  for (const char* entry : wayland_first ? std::vector<const char*>{"wayland", "xcb"}
                                         : std::vector<const char*>{"xcb", "wayland"}) {
    std::string why;
    // Every candidate is probed, so with both reachable the result is "wayland;xcb" or
    // "xcb;wayland".
    if (Usable(entry, env, probes, &why)) usable.push_back(entry);
    else reasons.push_back(why);
  }
  if (usable.empty()) {
    choice.problem = Join(reasons, "; ");
    return choice;
  }
  choice.usable = true;
  choice.platform = Join(usable, ";");
  return choice;
}

DisplayProbes SystemDisplayProbes() {
  DisplayProbes probes;
  probes.x11 = [](const std::string& display) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    // libxcb reports a failed connect through xcb_connection_has_error, so the error check
    // decides; the connection is closed right after the check either way.
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    return ok;
  };
  probes.wayland = [](const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL; a longer path is reported unreachable.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int rc;
    do {
      rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // Only whether connect() succeeded matters, so the socket is closed at once.
    close(fd);
    return rc == 0;
  };
  return probes;
}

}  // namespace rodent
