// The floor for bench_startup: a bare Qt Widgets window of the size of
// Rodent's, with nothing of Rodent in it. With RODENT_STARTUP_TRACE set it
// writes the same "main" and "painted" lines as the window program.
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Mark(const char* stage) {
  if (!std::getenv("RODENT_STARTUP_TRACE")) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "rodent-startup: %s %lld\n", stage,
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

class FirstFrame final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Expose || done_) return false;
    auto* window = static_cast<QWindow*>(watched);
    static_cast<QObject*>(window)->event(e);
    if (window->isExposed()) {
      done_ = true;
      Mark("painted");
    }
    return true;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Mark("main");
  QApplication app(argc, argv);
  Mark("qt");
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(1300, 788);
  window.winId();  // the native window, so the frame can be watched
  FirstFrame first;
  window.windowHandle()->installEventFilter(&first);
  Mark("show");
  window.show();
  return app.exec();
}
