#pragma once
// The window in front as the compositor itself reports it over the session
// bus: a KWin script of ours (KDE Plasma) or a GNOME Shell extension of ours
// calls Rodent's ActiveWindowChanged method on each change of the active
// window. No thread, nothing polls: the UI loop watches fd() and calls
// Process().
//
// Rodent owns its application id on the session bus while it follows this
// way. Object kBusPath, interface kBusInterface:
//   ActiveWindowChanged(u pid, s appId)
// pid 0 with an empty appId: no window is in front. A report naming a process
// that does not exist, or sent by anyone but the compositor that runs our
// script or extension, is ignored.
#include <functional>
#include <memory>
#include <string>

#include "common/running_program.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace rodent {

// Where the window in front is learnt from, best first after kX11.
enum class FrontSource { kPrograms, kX11, kKWinScript, kGnomeExtension };
// "KWin script", "GNOME Shell extension", ...
const char* FrontSourceName(FrontSource source);

inline constexpr const char* kBusPath = "/io/github/rodent/Rodent";
inline constexpr const char* kBusInterface = "io.github.rodent.FrontWindow";
// The extension's uuid (its folder name under gnome-shell/extensions).
inline constexpr const char* kGnomeExtensionUuid = "rodent-front-window@rodent.github.io";
// The name the KWin script is loaded under.
inline constexpr const char* kKWinScriptName = "rodent-front-window";

// What this session offers, asked without changing anything (rodentctl
// diagnose): X11 when the session is not Wayland, then KWin's scripting,
// then an enabled extension, else the running programs. `detail` says why.
FrontSource OfferedFrontSource(std::string& detail);

// Rodent's GNOME Shell extension, as the session's GNOME Shell reports it.
enum class GnomeExtensionState {
  kNotUsed,       // not a GNOME Shell session (or an X11 one, which tells the window in front by itself)
  kNotInstalled,
  kDisabled,      // installed, not enabled
  kEnabled,
  kFailed,        // GNOME Shell cannot run it: it failed, or it is not made for this GNOME version
};

// What the settings page asks the desktop about the extension (the tests give
// a scripted one).
class GnomeExtension {
 public:
  virtual ~GnomeExtension() = default;
  virtual GnomeExtensionState State() = 0;
  // Asks GNOME Shell to enable the extension; false (and why) when it did not.
  virtual bool Enable(std::string& why) = 0;
};

// The session's GNOME Shell, over org.gnome.Shell.Extensions on the session
// bus. Each call connects for itself and waits at most a second.
class SessionGnomeExtension final : public GnomeExtension {
 public:
  GnomeExtensionState State() override;
  bool Enable(std::string& why) override;
};

class BusFrontWindow {
 public:
  using Callback = std::function<void(const FrontWindow&)>;

  // `changed` runs on each report; `again` once when the caller should start
  // again: the source went away (KWin ends, the extension is disabled, GNOME
  // Shell ends), or, after Start() failed while waiting(), a source may have
  // come (KWin or GNOME Shell took their name, the extension was enabled).
  // `kwin_script` is the script file to load into KWin.
  BusFrontWindow(Callback changed, std::function<void()> again, std::string kwin_script);
  ~BusFrontWindow();  // unloads the KWin script
  BusFrontWindow(const BusFrontWindow&) = delete;
  BusFrontWindow& operator=(const BusFrontWindow&) = delete;

  // Connects to the session bus (DBUS_SESSION_BUS_ADDRESS), owns `bus_name`
  // and starts the best source there; false (and why) when none is there.
  // When none is there yet (the compositor not on the bus, the extension not
  // enabled: a session still starting, or the user enables the extension
  // later), waiting() is true: the bus is watched for its coming, told by
  // `again`, for as long as this object is kept and Process()ed.
  bool Start(const std::string& bus_name, std::string& why);
  bool waiting() const { return waiting_; }
  FrontSource source() const { return source_; }
  int fd() const;
  // Handles what arrived; never blocks. False once the bus has gone.
  bool Process();

  // The bus's handlers call these.
  int OnCall(sd_bus_message* message);
  void OnOwnerChanged(const std::string& name, const std::string& new_owner);
  void OnExtensionState(const std::string& uuid, bool enabled);

 private:
  bool LoadKWinScript(std::string& why);
  void UnloadKWinScript();
  bool WatchSources(std::string& why);
  void Again();

  Callback changed_;
  std::function<void()> again_;
  std::string script_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* object_slot_ = nullptr;
  sd_bus_slot* kwin_slot_ = nullptr;   // org.kde.KWin's owner changed
  sd_bus_slot* shell_slot_ = nullptr;  // org.gnome.Shell's owner changed
  sd_bus_slot* state_slot_ = nullptr;  // our extension's state changed
  FrontSource source_ = FrontSource::kPrograms;
  std::string watched_name_;  // org.kde.KWin or org.gnome.Shell
  std::string sender_;        // its unique name: the only one heard
  bool script_loaded_ = false;
  bool waiting_ = false;        // for a source to come
  bool again_pending_ = false;  // told by Process(), last
};

}  // namespace rodent
