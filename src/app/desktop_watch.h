#pragma once
// What the window learns from the desktop besides its own input: the window
// in front and the running programs (for profiles that follow the
// application), and suspend/resume. The descriptors are watched by Qt's loop.
#include <QSocketNotifier>

#include <memory>

#include "platform/front_window.h"
#include "platform/program_list.h"
#include "platform/sleep_watch.h"
#include "shell/app_follow.h"

namespace rodent {

class MainWindow;

class DesktopAppSources final : public AppSources {
 public:
  bool WatchFront(std::function<void(const FrontWindow&)> changed) override;
  void StopFront() override;
  std::vector<RunningProgram> Programs() override;
  std::optional<RunningProgram> Program(int pid) override;

 private:
  ProgramLister programs_;
  std::unique_ptr<X11FrontWindow> front_;
  std::unique_ptr<QSocketNotifier> notifier_;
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
