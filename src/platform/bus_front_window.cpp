#include "platform/bus_front_window.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>

#include "platform/front_window.h"

namespace rodent {

namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kShell = "org.gnome.Shell";
// A compositor that does not answer within this time is treated as absent.
constexpr uint64_t kCallTimeoutUs = 2'000'000;
// The settings page waits at most this long for GNOME Shell.
constexpr uint64_t kPageCallTimeoutUs = 1'000'000;

std::string ErrorText(const sd_bus_error& error, int r) {
  if (error.message != nullptr) return error.message;
  return std::strerror(-r);
}

// The unique name that owns `name` on the bus; empty when nobody does.
std::string NameOwner(sd_bus* bus, const char* name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::string owner;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         &error, &reply, "s", name) >= 0) {
    const char* unique = nullptr;
    if (sd_bus_message_read(reply, "s", &unique) >= 0 && unique != nullptr) owner = unique;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return owner;
}

// The "state" entry of an extension's a{sv} description; -1 when missing.
double ExtensionStateIn(sd_bus_message* message) {
  double state = -1;
  if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return state;
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(message, "s", &key) < 0) break;
    if (key != nullptr && std::strcmp(key, "state") == 0 && sd_bus_message_enter_container(message, 'v', "d") > 0) {
      sd_bus_message_read(message, "d", &state);
      sd_bus_message_exit_container(message);
    } else if (sd_bus_message_skip(message, "v") < 0) {
      break;
    }
    sd_bus_message_exit_container(message);
  }
  sd_bus_message_exit_container(message);
  return state;
}

// The extension's state number as GNOME Shell tells it (1 is "enabled",
// called "active" since GNOME 45); -1 when it is not installed; nothing (and
// why) when GNOME Shell could not be asked.
std::optional<double> ExtensionState(sd_bus* bus, std::string& why) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, kShell, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
                                   &error, &reply, "s", kGnomeExtensionUuid);
  std::optional<double> state;
  if (r < 0) {
    why = "GNOME Shell's extensions could not be asked (" + ErrorText(error, r) + ")";
  } else {
    state = ExtensionStateIn(reply);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return state;
}

// Whether our GNOME Shell extension is installed and enabled.
bool ExtensionEnabled(sd_bus* bus, std::string& why) {
  const std::optional<double> state = ExtensionState(bus, why);
  if (!state) return false;
  if (*state < 0) {
    why = std::string("the GNOME Shell extension ") + kGnomeExtensionUuid + " is not installed";
  } else if (*state != 1) {
    why = std::string("the GNOME Shell extension ") + kGnomeExtensionUuid + " is not enabled";
  }
  return *state == 1;
}

// GNOME Shell's states: 1 enabled, 2 disabled, 3 error, 4 out of date,
// 5 downloading, 6 initialized (loaded, never enabled), 7 disabling,
// 8 enabling, 99 uninstalled.
GnomeExtensionState StateOf(double state) {
  if (state < 0 || state == 5 || state == 99) return GnomeExtensionState::kNotInstalled;
  if (state == 1 || state == 8) return GnomeExtensionState::kEnabled;
  if (state == 3 || state == 4) return GnomeExtensionState::kFailed;
  return GnomeExtensionState::kDisabled;
}

// This user's session bus for one question; null when there is none.
sd_bus* OpenForOneCall() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  sd_bus_set_method_call_timeout(bus, kPageCallTimeoutUs);
  return bus;
}

int OnCallThunk(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  return static_cast<BusFrontWindow*>(self)->OnCall(message);
}

int OnOwnerChangedThunk(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) >= 0 && name != nullptr) {
    static_cast<BusFrontWindow*>(self)->OnOwnerChanged(name, new_owner != nullptr ? new_owner : "");
  }
  return 0;
}

int OnExtensionStateThunk(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
  const char* uuid = nullptr;
  if (sd_bus_message_read(message, "s", &uuid) < 0 || uuid == nullptr) return 0;
  static_cast<BusFrontWindow*>(self)->OnExtensionState(uuid, ExtensionStateIn(message) == 1);
  return 0;
}

// The process id argument: a number of any integer type, or a double (a
// script engine's number) that holds one.
bool ReadPid(sd_bus_message* message, long long& pid) {
  char type = 0;
  if (sd_bus_message_peek_type(message, &type, nullptr) <= 0) return false;
  switch (type) {
    case 'u': {
      uint32_t v = 0;
      if (sd_bus_message_read_basic(message, type, &v) < 0) return false;
      pid = v;
      return true;
    }
    case 'i': {
      int32_t v = 0;
      if (sd_bus_message_read_basic(message, type, &v) < 0) return false;
      pid = v;
      return true;
    }
    case 'x': {
      int64_t v = 0;
      if (sd_bus_message_read_basic(message, type, &v) < 0) return false;
      pid = v;
      return true;
    }
    case 't': {
      uint64_t v = 0;
      if (sd_bus_message_read_basic(message, type, &v) < 0) return false;
      pid = v > static_cast<uint64_t>(INT_MAX) ? -1 : static_cast<long long>(v);
      return true;
    }
    case 'd': {
      double v = 0;
      if (sd_bus_message_read_basic(message, type, &v) < 0) return false;
      pid = v >= 0 && v <= INT_MAX && v == static_cast<double>(static_cast<long long>(v)) ? static_cast<long long>(v) : -1;
      return true;
    }
    default:
      return false;
  }
}

bool ProcessExists(long long pid) {
  return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

constexpr const char* kIntrospection =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node>\n"
    " <interface name=\"io.github.rodent.FrontWindow\">\n"
    "  <method name=\"ActiveWindowChanged\">\n"
    "   <arg name=\"pid\" type=\"u\" direction=\"in\"/>\n"
    "   <arg name=\"appId\" type=\"s\" direction=\"in\"/>\n"
    "  </method>\n"
    " </interface>\n"
    "</node>\n";

}  // namespace

const char* FrontSourceName(FrontSource source) {
  switch (source) {
    case FrontSource::kX11:
      return "X11 active window";
    case FrontSource::kKWinScript:
      return "KWin script";
    case FrontSource::kGnomeExtension:
      return "GNOME Shell extension";
    case FrontSource::kPrograms:
      break;
  }
  return "running programs";
}

FrontSource OfferedFrontSource(std::string& detail) {
  if (X11FrontWindow::Available()) {
    detail = "an X11 session: the window manager's active window";
    return FrontSource::kX11;
  }
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_user(&bus);
  if (r < 0) {
    detail = "no session bus";
    return FrontSource::kPrograms;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  FrontSource source = FrontSource::kPrograms;
  if (!NameOwner(bus, kKWin).empty()) {
    detail = "KWin runs: Rodent loads its script into it";
    source = FrontSource::kKWinScript;
  } else if (!NameOwner(bus, kShell).empty()) {
    std::string why;
    if (ExtensionEnabled(bus, why)) {
      detail = std::string("GNOME Shell runs the extension ") + kGnomeExtensionUuid;
      source = FrontSource::kGnomeExtension;
    } else {
      detail = why;
    }
  } else {
    detail = "neither KWin nor GNOME Shell is on the session bus";
  }
  sd_bus_flush_close_unref(bus);
  return source;
}

GnomeExtensionState SessionGnomeExtension::State() {
  // An X11 session tells the window in front without the extension.
  if (X11FrontWindow::Available()) return GnomeExtensionState::kNotUsed;
  sd_bus* bus = OpenForOneCall();
  if (bus == nullptr) return GnomeExtensionState::kNotUsed;
  GnomeExtensionState result = GnomeExtensionState::kNotUsed;
  if (!NameOwner(bus, kShell).empty()) {
    std::string why;
    if (const std::optional<double> state = ExtensionState(bus, why)) result = StateOf(*state);
  }
  sd_bus_flush_close_unref(bus);
  return result;
}

bool SessionGnomeExtension::Enable(std::string& why) {
  sd_bus* bus = OpenForOneCall();
  if (bus == nullptr) {
    why = "no session bus";
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, kShell, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "EnableExtension",
                                   &error, &reply, "s", kGnomeExtensionUuid);
  int enabled = 0;
  if (r < 0) {
    why = "GNOME Shell did not answer (" + ErrorText(error, r) + ")";
  } else if (sd_bus_message_read(reply, "b", &enabled) < 0 || !enabled) {
    why = "GNOME Shell refused: it does not know the extension";
    enabled = 0;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return enabled != 0;
}

BusFrontWindow::BusFrontWindow(Callback changed, std::function<void()> again, std::string kwin_script)
    : changed_(std::move(changed)), again_(std::move(again)), script_(std::move(kwin_script)) {}

BusFrontWindow::~BusFrontWindow() {
  UnloadKWinScript();
  sd_bus_slot_unref(state_slot_);
  sd_bus_slot_unref(shell_slot_);
  sd_bus_slot_unref(kwin_slot_);
  sd_bus_slot_unref(object_slot_);
  sd_bus_flush_close_unref(bus_);
}

bool BusFrontWindow::Start(const std::string& bus_name, std::string& why) {
  // The session bus is this user's own: its daemon accepts only connections
  // of the user who started it (it checks the peer's uid when a client
  // connects), so every report comes from a program of this user.
  int r = sd_bus_open_user(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    why = "no session bus";
    return false;
  }
  sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
  // Watched before the compositor is asked, so that nothing that changes
  // between the question and the answer goes unheard.
  if (!WatchSources(why)) return false;
  const std::string kwin = NameOwner(bus_, kKWin);
  const std::string shell = kwin.empty() ? NameOwner(bus_, kShell) : std::string();
  if (!kwin.empty()) {
    watched_name_ = kKWin;
    sender_ = kwin;
  } else if (!shell.empty()) {
    watched_name_ = kShell;
    sender_ = shell;
    // GNOME Shell enables its extensions before it answers on the bus, and
    // does not tell of those: asked while it starts, it has no answer yet
    // while the extension may already run. The extension's first report to
    // our name, or the news of its enabling, ends the wait.
    waiting_ = !ExtensionEnabled(bus_, why);
  } else {
    why = "neither KWin nor GNOME Shell is on the session bus";
    waiting_ = true;
    return false;
  }
  // The name first, so that the script's first report finds us.
  r = sd_bus_add_object(bus_, &object_slot_, kBusPath, &OnCallThunk, this);
  if (r >= 0) r = sd_bus_request_name(bus_, bus_name.c_str(), 0);
  if (r < 0) {
    why = "the bus name " + bus_name + " could not be owned (" + std::strerror(-r) + ")";
    waiting_ = false;
    return false;
  }
  if (waiting_) {
    sd_bus_flush(bus_);
    return false;
  }
  if (watched_name_ == kKWin) {
    if (!LoadKWinScript(why)) return false;
    source_ = FrontSource::kKWinScript;
  } else {
    source_ = FrontSource::kGnomeExtension;
  }
  sd_bus_flush(bus_);
  return true;
}

bool BusFrontWindow::WatchSources(std::string& why) {
  const auto owner_match = [](const char* name) {
    return std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                       "member='NameOwnerChanged',arg0='") + name + "'";
  };
  const std::string state_match = std::string("type='signal',interface='org.gnome.Shell.Extensions',"
                                              "member='ExtensionStateChanged',arg0='") + kGnomeExtensionUuid + "'";
  int r = sd_bus_add_match(bus_, &kwin_slot_, owner_match(kKWin).c_str(), &OnOwnerChangedThunk, this);
  if (r >= 0) r = sd_bus_add_match(bus_, &shell_slot_, owner_match(kShell).c_str(), &OnOwnerChangedThunk, this);
  if (r >= 0) r = sd_bus_add_match(bus_, &state_slot_, state_match.c_str(), &OnExtensionStateThunk, this);
  if (r < 0) why = std::string("the compositor could not be watched (") + std::strerror(-r) + ")";
  return r >= 0;
}

bool BusFrontWindow::LoadKWinScript(std::string& why) {
  if (::access(script_.c_str(), R_OK) != 0) {
    why = "the KWin script " + script_ + " is missing";
    return false;
  }
  // A script of an earlier run that ended without unloading it goes first:
  // KWin refuses a second script of the same name.
  sd_bus_call_method(bus_, kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", nullptr, nullptr, "s",
                     kKWinScriptName);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus_, kKWin, "/Scripting", "org.kde.kwin.Scripting", "loadScript", &error, &reply, "ss",
                             script_.c_str(), kKWinScriptName);
  int32_t id = -1;
  if (r >= 0) sd_bus_message_read(reply, "i", &id);
  sd_bus_message_unref(reply);
  if (r >= 0 && id >= 0) {
    r = sd_bus_call_method(bus_, kKWin, "/Scripting", "org.kde.kwin.Scripting", "start", &error, nullptr, "");
  }
  bool ok = r >= 0 && id >= 0;
  if (!ok) why = r < 0 ? "KWin did not load the script (" + ErrorText(error, r) + ")" : "KWin refused the script";
  sd_bus_error_free(&error);
  script_loaded_ = ok;
  return ok;
}

void BusFrontWindow::UnloadKWinScript() {
  if (!script_loaded_ || bus_ == nullptr) return;
  script_loaded_ = false;
  sd_bus_call_method(bus_, kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", nullptr, nullptr, "s",
                     kKWinScriptName);
}

int BusFrontWindow::OnCall(sd_bus_message* message) {
  if (sd_bus_message_is_method_call(message, "org.freedesktop.DBus.Introspectable", "Introspect") > 0) {
    return sd_bus_reply_method_return(message, "s", kIntrospection);
  }
  if (sd_bus_message_is_method_call(message, kBusInterface, "ActiveWindowChanged") <= 0) return 0;
  const char* sender = sd_bus_message_get_sender(message);
  if (sender == nullptr || sender_ != sender) {
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_ACCESS_DENIED, "only %s reports the window in front",
                                      watched_name_.c_str());
  }
  if (waiting_) {
    // The extension runs: the caller starts again and hears it.
    const int r = sd_bus_reply_method_return(message, "");
    Again();
    return r;
  }
  long long pid = 0;
  const char* app = nullptr;
  if (!ReadPid(message, pid) || pid < 0 || pid > INT_MAX || sd_bus_message_read(message, "s", &app) < 0) {
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_INVALID_ARGS, "expected a process id and an app id");
  }
  if (pid > 0 && !ProcessExists(pid)) {
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_INVALID_ARGS, "no process %lld", pid);
  }
  FrontWindow front;
  front.pid = static_cast<int>(pid);
  const std::string id = app != nullptr ? app : "";
  if (!id.empty()) {
    front.classes.push_back(id);
    // A reverse-domain id ("org.kde.dolphin") also names its last part.
    const std::size_t dot = id.rfind('.');
    if (dot != std::string::npos && dot + 1 < id.size()) front.classes.push_back(id.substr(dot + 1));
  }
  const int r = sd_bus_reply_method_return(message, "");
  if (changed_ && !again_pending_) changed_(front);
  return r;
}

void BusFrontWindow::OnOwnerChanged(const std::string& name, const std::string& new_owner) {
  if (waiting_) {
    if (!new_owner.empty()) Again();  // a compositor came: perhaps our source
    return;
  }
  if (name != watched_name_) return;
  if (new_owner.empty()) {
    Again();
    return;
  }
  // The compositor started again (GNOME Shell restarted on X11, KWin
  // replaced): follow the new one; KWin needs our script again.
  sender_ = new_owner;
  if (source_ == FrontSource::kKWinScript) {
    script_loaded_ = false;
    std::string why;
    if (!LoadKWinScript(why)) Again();
  }
}

void BusFrontWindow::OnExtensionState(const std::string& uuid, bool enabled) {
  if (uuid != kGnomeExtensionUuid) return;
  if (waiting_ ? enabled : source_ == FrontSource::kGnomeExtension && !enabled) Again();
}

void BusFrontWindow::Again() { again_pending_ = true; }

int BusFrontWindow::fd() const { return bus_ != nullptr ? sd_bus_get_fd(bus_) : -1; }

bool BusFrontWindow::Process() {
  if (bus_ == nullptr) return false;
  for (int i = 0; i < 64 && !again_pending_; ++i) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      again_pending_ = true;
      break;
    }
    if (r == 0) break;
  }
  if (!again_pending_) return true;
  // `again` may end this object, so it comes last.
  if (again_) {
    std::function<void()> again = std::move(again_);
    again_ = nullptr;
    again();
  }
  return false;
}

}  // namespace rodent
