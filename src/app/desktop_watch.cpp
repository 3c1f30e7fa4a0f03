#include "app/desktop_watch.h"

#include <QTimer>

#include <cstdio>

#include "platform/program_list.h"
#include "shell/main_window.h"

namespace rodent {

DesktopAppSources::~DesktopAppSources() { StopFront(); }

bool DesktopAppSources::WatchFront(std::function<void(const FrontWindow&)> changed, std::function<void()> lost) {
  StopFront();
  std::string why;
  if (X11FrontWindow::Available()) {
    auto front = std::make_unique<X11FrontWindow>(std::move(changed));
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
  // The loss is told from the loop, not from inside the bus's processing,
  // since the follower then ends this watch.
  auto watch = std::make_shared<int>(0);
  std::weak_ptr<int> alive = watch;
  auto front = std::make_unique<BusFrontWindow>(std::move(changed), [alive, lost = std::move(lost)] {
    QTimer::singleShot(0, [alive, lost] {
      if (!alive.expired() && lost) lost();
    });
  }, kwin_script_);
  const bool started = front->Start(bus_name_, why);
  if (started) {
    std::fprintf(stderr, "rodent: profiles follow the window in front, told by the %s\n",
                 FrontSourceName(front->source()));
  } else {
    std::fprintf(stderr, "rodent: profiles follow the running programs: %s\n", why.c_str());
    // Kept while the source may still come (the session starting, the
    // extension enabled later): its coming is told as a loss is.
    if (!front->waiting()) return false;
  }
  if (front->fd() < 0) return false;
  bus_front_ = std::move(front);
  watch_ = std::move(watch);
  notifier_ = std::make_unique<QSocketNotifier>(bus_front_->fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    if (!bus_front_->Process()) notifier_->setEnabled(false);
  });
  // What arrived while the source was set up (the script's first report, the
  // extension enabled meanwhile) may already be read from the socket:
  // handled once from the loop.
  QTimer::singleShot(0, [this, alive] {
    if (!alive.expired() && bus_front_ && !bus_front_->Process()) notifier_->setEnabled(false);
  });
  return started;
}

void DesktopAppSources::StopFront() {
  notifier_.reset();
  front_.reset();
  bus_front_.reset();
  watch_.reset();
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
