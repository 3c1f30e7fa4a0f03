#pragma once
// What the window learns from the desktop besides its own input: the window
// in front and the running programs (for profiles that follow the
// application), and suspend/resume. The descriptors are watched by Qt's loop.
#include <QSocketNotifier>

#include <memory>

#include "platform/bus_front_window.h"
#include "platform/front_window.h"
#include "platform/program_list.h"
#include "platform/sleep_watch.h"
#include "shell/app_follow.h"

namespace rodent {

class MainWindow;

// The window in front, from the best source the session offers: the X11
// window manager, else our KWin script or GNOME Shell extension over the
// session bus (`bus_name` is ours there; `kwin_script` the script's file).
class DesktopAppSources final : public AppSources {
 public:
  DesktopAppSources(std::string bus_name, std::string kwin_script)
      : bus_name_(std::move(bus_name)), kwin_script_(std::move(kwin_script)) {}
  ~DesktopAppSources() override;
  bool WatchFront(std::function<void(const FrontWindow&)> changed, std::function<void()> lost) override;
  void StopFront() override;
  std::vector<RunningProgram> Programs() override;
  std::optional<RunningProgram> Program(int pid) override;

 private:
  std::string bus_name_;
  std::string kwin_script_;
  ProgramLister programs_;
  std::unique_ptr<X11FrontWindow> front_;
  std::unique_ptr<BusFrontWindow> bus_front_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Dropped with each watch: a loss told after StopFront() is not delivered.
  std::shared_ptr<int> watch_;
};

// Re-reads the mice when the machine wakes up. Quietly does nothing where
// there is no system bus.
class ResumeWatch {
 public:
  explicit ResumeWatch(MainWindow& window);

 private:
  std::unique_ptr<SleepWatch> watch_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace rodent
