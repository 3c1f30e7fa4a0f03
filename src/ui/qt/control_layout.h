#pragma once
// Where the parts of each control lie inside its widget; shared by drawing and
// hit testing so that what is drawn is what is clicked.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <vector>

#include "ui/ui_types.h"

namespace rodent {
class MTabCtrl;
class DeviceCardList;
}

namespace rodent::layout {

// Tab column: rectangles of the visible items, by item index (hidden ones empty).
std::vector<QRect> TabItems(const MTabCtrl& tab, QRect area);

// Vertical lists: the row height of each list class and the row rectangle.
int RowHeight(const char* kind);
QRect Row(QRect area, int row, int row_height, int scroll);
// Row under `y`, -1 when below the last of `count`.
int RowAt(QRect area, int y, int row_height, int scroll, int count);

// Horizontal cells (DPI stages, report rates, device cards).
QRect Cell(QRect area, int index, int count);
int CellAt(QRect area, QPoint p, int count);
// The colour square of a DPI stage cell.
QRect DpiColorSquare(QRect cell);
// Device cards: the card rect of visible slot `slot`.
QRect DeviceCard(QRect area, int slot, int per_page);

// Sliders: the track, and conversions between positions and x.
QRect SliderTrack(QRect area);
int SliderPosAt(QRect area, int x, int min_pos, int max_pos);
int SliderX(QRect area, int pos, int min_pos, int max_pos);

// Palette: hue across, lightness down.
QColor PaletteColorAt(QRect area, QPoint p);
QPoint PalettePointOf(QRect area, const QColor& c);

}  // namespace rodent::layout
