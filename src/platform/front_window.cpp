/*
 * Follows which X11 window is active by listening for PropertyNotify events on the root window.
 * Start() connects, picks the root of the chosen screen, interns the EWMH atoms, requires a window
 * manager that announces itself through _NET_SUPPORTING_WM_CHECK, subscribes to root property
 * changes and reports the current front window. Process() drains pending events and re-reads the
 * front window only when _NET_ACTIVE_WINDOW changed. It calls the callback only when the result
 * differs from the last one reported. impl_ owns the connection and is null before a successful
 * Start() or after the display is lost, so fd() is then -1.
 */
#include "platform/front_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace rodent {

struct X11FrontWindow::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t active_window = XCB_ATOM_NONE;
  xcb_atom_t wm_pid = XCB_ATOM_NONE;
  FrontWindow last;
  // Set once `last` has been passed to the callback.
  bool reported = false;

  ~Impl() {
    if (connection != nullptr) xcb_disconnect(connection);
  }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  // The 32-bit value of a property; `fallback` when it is missing.
  uint32_t Cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t fallback) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    uint32_t value = fallback;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
      std::memcpy(&value, xcb_get_property_value(reply), 4);
    }
    std::free(reply);
    return value;
  }

  // WM_CLASS: "instance\0class\0".
  std::vector<std::string> Classes(xcb_window_t window) {
    std::vector<std::string> classes;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    if (reply != nullptr && reply->format == 8) {
      const char* data = static_cast<const char*>(xcb_get_property_value(reply));
      const int length = xcb_get_property_value_length(reply);
      std::string part;
      for (int i = 0; i < length; ++i) {
        if (data[i] == '\0') {
          if (!part.empty()) classes.push_back(part);
          part.clear();
        } else {
          part += data[i];
        }
      }
      // A final part without a terminating NUL, as after truncation, is still kept.
      if (!part.empty()) classes.push_back(part);
    }
    std::free(reply);
    return classes;
  }

  FrontWindow Front() {
    FrontWindow front;
    const xcb_window_t window = Cardinal(root, active_window, XCB_ATOM_WINDOW, XCB_WINDOW_NONE);
    if (window == XCB_WINDOW_NONE) return front;
    const uint32_t pid = Cardinal(window, wm_pid, XCB_ATOM_CARDINAL, 0);
    // Values outside the positive int range are treated as an unknown process (0).
    front.pid = pid > 0 && pid <= 0x7FFFFFFF ? static_cast<int>(pid) : 0;
    front.classes = Classes(window);
    return front;
  }
};

X11FrontWindow::X11FrontWindow(Callback callback) : callback_(std::move(callback)) {}

X11FrontWindow::~X11FrontWindow() = default;

bool X11FrontWindow::Available() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Requires a non-empty DISPLAY and an unset or empty WAYLAND_DISPLAY.
  return display != nullptr && *display != '\0' && (wayland == nullptr || *wayland == '\0');
}

bool X11FrontWindow::Start(std::string& why) {
  if (!Available()) {
    why = "this session does not tell which window is in front";
    return false;
  }
  // Kept local until every check passes; an early return destroys it, which disconnects.
  auto impl = std::make_unique<Impl>();
  int screen_number = 0;
  // A null display name makes libxcb use $DISPLAY and report that display's screen number.
  impl->connection = xcb_connect(nullptr, &screen_number);
  if (impl->connection == nullptr || xcb_connection_has_error(impl->connection) != 0) {
    why = "the X display could not be opened";
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
  // Advances to the screen named by the display; if the screen count runs out, the check below
  // rejects it.
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    why = "the X display has no screen";
    return false;
  }
  impl->root = it.data->root;
  impl->active_window = impl->Atom("_NET_ACTIVE_WINDOW");
  impl->wm_pid = impl->Atom("_NET_WM_PID");
  // Only a running window manager keeps the active window up to date; it
  // names its own check window on the root window.
  const xcb_atom_t wm_check = impl->Atom("_NET_SUPPORTING_WM_CHECK");
  if (impl->active_window == XCB_ATOM_NONE || impl->wm_pid == XCB_ATOM_NONE || wm_check == XCB_ATOM_NONE ||
      impl->Cardinal(impl->root, wm_check, XCB_ATOM_WINDOW, XCB_WINDOW_NONE) == XCB_WINDOW_NONE) {
    why = "the window manager does not say which window is active";
    return false;
  }
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Root window property changes produce PropertyNotify events; Process() filters for
  // _NET_ACTIVE_WINDOW.
  xcb_change_window_attributes(impl->connection, impl->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(impl->connection);
  impl_ = std::move(impl);
  // Read after subscribing, so a change that happens after this read still arrives as an event.
  impl_->last = impl_->Front();
  impl_->reported = true;
  if (callback_) callback_(impl_->last);
  return true;
}

int X11FrontWindow::fd() const { return impl_ ? xcb_get_file_descriptor(impl_->connection) : -1; }

bool X11FrontWindow::Process() {
  if (!impl_) return false;
  bool changed = false;
  // Drains everything pending without blocking, so several changes lead to a single re-read.
  while (xcb_generic_event_t* event = xcb_poll_for_event(impl_->connection)) {
    // The 0x7F mask clears the flag X sets on events sent through SendEvent.
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (notify->atom == impl_->active_window) changed = true;
    }
    std::free(event);
  }
  if (xcb_connection_has_error(impl_->connection) != 0) {
    // After the reset fd() returns -1 and every later Process() returns false.
    impl_.reset();  // the display went away: nothing more to follow
    return false;
  }
  if (!changed) return true;
  FrontWindow front = impl_->Front();
  // An equal front window is not reported again.
  if (impl_->reported && front == impl_->last) return true;
  impl_->last = std::move(front);
  impl_->reported = true;
  if (callback_) callback_(impl_->last);
  return true;
}

}  // namespace rodent
