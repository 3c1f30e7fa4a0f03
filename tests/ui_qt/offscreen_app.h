#pragma once
// The one QApplication of a Qt test program, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; made by the first test suite that needs it.
#include <QApplication>
#include <cstdlib>

namespace rodent::test {

inline void EnsureOffscreenApplication() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "test_ui_qt";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole program
  }
}

}  // namespace rodent::test
