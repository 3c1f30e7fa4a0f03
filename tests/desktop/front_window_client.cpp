// A plain window for the compositor tests: `front_window_client APP_ID` shows
// one small window whose Wayland app id (and X11 class) is APP_ID, so that two
// of them are two different applications to the compositor while both run
// this one program. It ends when its window is closed or on SIGTERM.
#include <QGuiApplication>
#include <QRasterWindow>
#include <QPainter>

#include <cstdio>

namespace {

class Window : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), Qt::darkCyan);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: front_window_client APP_ID\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
  Window window;
  window.setTitle(QString::fromLocal8Bit(argv[1]));
  window.resize(320, 200);
  window.show();
  return QGuiApplication::exec();
}
