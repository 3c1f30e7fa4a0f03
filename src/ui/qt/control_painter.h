#pragma once
// Draws every control class from its model state: the skin image when the
// skin has it, otherwise the view's own dark-theme drawing.
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace rodent {

class MControl;

struct PaintState {
  QRect rect;            // the widget's rectangle (0, 0, w, h)
  bool hover = false;
  bool pressed = false;
  bool enabled = true;
  int hover_index = -1;  // item under the pointer, for lists
  int scroll = 0;        // vertical scroll of lists, pixels
};

void PaintControl(QPainter& p, MControl& control, const PaintState& s);

// One text as it was drawn: the room its control gave it (cut to the control's
// own rectangle, outside which nothing shows) and the room it needs in its
// font (one line: its width and line height; a text that wraps: the box of its
// lines). A text whose need exceeds its room shows cut or shortened with "…".
struct DrawnText {
  const MControl* control = nullptr;
  QString text;
  QRect room;
  QSize need;
};
// Calls `watcher` for every text drawn from now on (none when empty): the
// layout check of the language texts uses it. UI thread only.
void SetDrawnTextWatcher(std::function<void(const DrawnText&)> watcher);

}  // namespace rodent
