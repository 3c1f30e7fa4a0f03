/*
 * Implements UiLoop on Qt's event loop around one context QObject living on the thread that built
 * the loop. Posted functions become queued calls to it, and timers are QTimers kept in timers_
 * under integer handles. RunUntil nests a QEventLoop and records it in nested_; Wake posts a
 * recheck that quits each nested loop whose condition now holds, so a condition change needs a
 * Wake to end RunUntil.
 */
#include "ui/qt/qt_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace rodent {

QtUiLoop::QtUiLoop() : context_(std::make_unique<QObject>()) {}

QtUiLoop::~QtUiLoop() = default;

void QtUiLoop::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

bool QtUiLoop::IsUiThread() const { return QThread::currentThread() == context_->thread(); }

int QtUiLoop::StartTimer(int64_t interval_ms, std::function<void()> fn) {
  const int handle = next_timer_++;
  auto timer = std::make_unique<QTimer>();
  // Intervals below 1 ms become 1 ms.
  timer->setInterval(int(std::max<int64_t>(1, interval_ms)));
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, context_.get(), [fn = std::move(fn)] { fn(); });
  timer->start();
  timers_[handle] = std::move(timer);
  return handle;
}

void QtUiLoop::StopTimer(int handle) {
  auto it = timers_.find(handle);
  if (it == timers_.end()) return;
  it->second->stop();
  // The timer may be stopping itself from its own timeout: delete it later.
  it->second.release()->deleteLater();
  timers_.erase(it);
}

bool QtUiLoop::RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  nested_.push_back(Nested{&done, &loop});
  while (!done()) loop.exec();
  nested_.pop_back();
  return true;
}

void QtUiLoop::Wake() {
  Post([this] { CheckNested(); });
}

void QtUiLoop::CheckNested() {
  for (const Nested& n : nested_)
    if ((*n.done)()) n.loop->quit();
}

int64_t QtUiLoop::NowMs() {
  // The clock starts at the first call, so times count from then.
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace rodent
