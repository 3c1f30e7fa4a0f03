#pragma once
// The UI loop on Qt's event loop: posts become queued calls on the GUI thread,
// timers are QTimers, nested runs are QEventLoops.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/ui_loop.h"

class QEventLoop;

namespace rodent {

class QtUiLoop final : public UiLoop {
 public:
  QtUiLoop();
  ~QtUiLoop() override;

  void Post(std::function<void()> fn) override;
  bool IsUiThread() const override;
  int StartTimer(int64_t interval_ms, std::function<void()> fn) override;
  void StopTimer(int handle) override;
  bool RunUntil(const std::function<bool()>& done) override;
  void Wake() override;
  int64_t NowMs() override;

 private:
  struct Nested {
    const std::function<bool()>* done;
    QEventLoop* loop;
  };
  void CheckNested();

  std::unique_ptr<QObject> context_;  // lives on the GUI thread; receives the posted calls
  std::map<int, std::unique_ptr<QTimer>> timers_;
  int next_timer_ = 1;
  std::vector<Nested> nested_;
};

}  // namespace rodent
