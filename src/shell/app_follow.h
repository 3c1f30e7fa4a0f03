#pragma once
// AppFollow: switches the selected mouse to the profile of the application in
// front, and back to the user's own profile when that application is gone.
//
// The rules come from the profiles' app column (ProfileFollower decides).
// Where the desktop tells which window is in front (X11, a KWin script, a
// GNOME Shell extension), that decides, followed by events; elsewhere, or
// once that source has gone, the running programs decide, read at most once a
// second, until such a source comes. With no profile naming a program nothing
// is watched.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/app_rules.h"

namespace rodent {

class SettingsDb;
class UiLoop;

// Where programs are learnt from. The program's own implementation watches the
// X11 display and /proc; the tests give fakes.
class AppSources {
 public:
  virtual ~AppSources() = default;
  // Starts following the front window: `changed` on the UI thread at once
  // (where the source knows it) and whenever it changes; `lost` on the UI
  // thread, once, when the source goes away (the compositor's script or
  // extension ended). False when the desktop does not tell which window is in
  // front; where it may tell later (the session still starting, the
  // extension not enabled yet), `lost` is called once when that may have
  // changed, until StopFront(). After `lost` the caller asks again.
  virtual bool WatchFront(std::function<void(const FrontWindow&)> changed, std::function<void()> lost) = 0;
  virtual void StopFront() = 0;
  virtual std::vector<RunningProgram> Programs() = 0;
  virtual std::optional<RunningProgram> Program(int pid) = 0;
};

class AppFollow {
 public:
  // `select(profile)` makes `profile` the mouse's profile (stored, shown and
  // written in full); it runs on the UI thread.
  AppFollow(AppSources& sources, UiLoop& loop, std::function<void(int profile)> select);
  ~AppFollow();
  AppFollow(const AppFollow&) = delete;
  AppFollow& operator=(const AppFollow&) = delete;

  // Reads the rules of `db` (the selected mouse's settings) and starts or
  // stops watching; `active` is the mouse's profile now.
  void Load(SettingsDb& db, int active);
  // Reads the rules again (they were edited); the user's profile stays.
  void Reload(SettingsDb& db);
  // No mouse: nothing is watched.
  void Clear();
  // The user chose a profile in the window or the profile list.
  void UserChose(int profile);
  // The user is working in the window (or recording a macro): switches wait.
  void SetBlocked(bool blocked);
  // A source of the window in front may be there now (the GNOME Shell
  // extension was enabled): following by the running programs tries it.
  void RetryFrontWindow();

  // How programs are followed now.
  enum class Mode { kOff, kFrontWindow, kPrograms };
  Mode mode() const { return mode_; }
  const ProfileFollower& follower() const { return follower_; }

  static constexpr int kProgramPollMs = 1000;

 private:
  void UseRules(std::vector<ProfileRule> rules);
  void StartWatching();
  void StopWatching();
  void PollPrograms();
  void FrontChanged(const FrontWindow& front);
  void FrontLost();
  void WatchPrograms();
  void Apply();

  AppSources& sources_;
  UiLoop& loop_;
  std::function<void(int)> select_;
  ProfileFollower follower_;
  Mode mode_ = Mode::kOff;
  int timer_ = 0;
  std::vector<std::string> front_names_;  // of the window in front last told
  // The generation of the watch: front-window reports of an older watch are dropped.
  std::shared_ptr<int> generation_;
};

}  // namespace rodent
