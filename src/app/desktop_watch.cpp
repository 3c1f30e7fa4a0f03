#include "app/desktop_watch.h"

#include <cstdio>

#include "platform/program_list.h"
#include "shell/main_window.h"

namespace rodent {

bool DesktopAppSources::WatchFront(std::function<void(const FrontWindow&)> changed) {
  StopFront();
  if (!X11FrontWindow::Available()) return false;
  auto front = std::make_unique<X11FrontWindow>(std::move(changed));
  std::string why;
  if (!front->Start(why) || front->fd() < 0) {
    std::fprintf(stderr, "rodent: profiles follow the running programs: %s\n", why.c_str());
    return false;
  }
  front_ = std::move(front);
  notifier_ = std::make_unique<QSocketNotifier>(front_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    if (!front_->Process()) notifier_->setEnabled(false);
  });
  return true;
}

void DesktopAppSources::StopFront() {
  notifier_.reset();
  front_.reset();
}

std::vector<RunningProgram> DesktopAppSources::Programs() { return programs_.List(); }

std::optional<RunningProgram> DesktopAppSources::Program(int pid) { return ReadRunningProgram(pid); }

ResumeWatch::ResumeWatch(MainWindow& window) {
  auto watch = std::make_unique<SleepWatch>([&window](bool sleeping) {
    if (!sleeping) window.OnResume();
  });
  std::string why;
  if (!watch->Start(why) || watch->fd() < 0) return;
  watch_ = std::move(watch);
  notifier_ = std::make_unique<QSocketNotifier>(watch_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    if (!watch_->Process()) notifier_->setEnabled(false);
  });
}

}  // namespace rodent
