#pragma once
// Draws every control class from its model state: the skin image when the
// skin has it, otherwise the view's own dark-theme drawing.
#include <QPainter>
#include <QRect>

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

}  // namespace rodent
