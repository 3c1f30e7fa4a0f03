/*
 * Computes the geometry that painting and hit testing share. It covers tab items stacked down a
 * column, fixed-height list rows shifted by a scroll offset, equal-width horizontal cells and
 * device cards, a slider track with conversions between position and x, and a hue-by-lightness
 * palette with conversions between colour and point. Each function is pure: it takes the widget
 * area and returns a rectangle, an index or a value. Drawing and clicking therefore agree as long
 * as both pass the same area, scroll and counts.
 */
#include "ui/qt/control_layout.h"

#include <algorithm>
#include <cstring>

#include "ui/controls_device.h"
#include "ui/controls_list.h"

namespace rodent::layout {

std::vector<QRect> TabItems(const MTabCtrl& tab, QRect area) {
  const auto items = tab.GetItems();
  const Point size = tab.GetItemSize();
  const Rect pad = tab.GetPadding();
  // Items whose item size gives no height are 60 px tall.
  const int h = size.y > 0 ? size.y : 60;
  std::vector<QRect> out(items.size());
  // Top padding is used only as far as the stacked items still fit. With an area 300 high, five 60
  // px items and padding 20, the spare room is 0, so the items start at the very top.
  int y = area.top() + std::min(pad.top, std::max(0, area.height() - h * int(items.size())));
  for (size_t i = 0; i < items.size(); ++i) {
    // A hidden item keeps an empty rectangle and takes no vertical room, so the items after it
    // close up.
    if (!items[i].visible) continue;
    out[i] = QRect(area.left(), y, area.width(), h);
    y += h;
  }
  return out;
}

int RowHeight(const char* kind) {
  if (std::strcmp(kind, "keys") == 0) return 46;
  if (std::strcmp(kind, "records") == 0) return 26;
  return 30;
}

QRect Row(QRect area, int row, int row_height, int scroll) {
  return QRect(area.left(), area.top() + row * row_height - scroll, area.width(), row_height);
}

int RowAt(QRect area, int y, int row_height, int scroll, int count) {
  if (y < area.top()) return -1;
  // The scroll is added back before dividing. With top 0, scroll 30 and rows of 26, y 10 gives (10
  // + 30) / 26, which is row 1.
  const int row = (y - area.top() + scroll) / row_height;
  return row < count ? row : -1;
}

QRect Cell(QRect area, int index, int count) {
  if (count <= 0) return QRect();
  const int w = area.width() / count;
  return QRect(area.left() + index * w, area.top(), w, area.height());
}

int CellAt(QRect area, QPoint p, int count) {
  if (count <= 0 || !area.contains(p)) return -1;
  // Held at 1 or more so that a count wider than the area in pixels never divides by zero.
  const int w = std::max(1, area.width() / count);
  const int i = (p.x() - area.left()) / w;
  return i < count ? i : -1;
}

QRect DpiColorSquare(QRect cell) {
  const int s = std::min(18, cell.height() / 3);
  return QRect(cell.left() + 10, cell.top() + 8, s, s);
}

QRect DeviceCard(QRect area, int slot, int per_page) {
  const int w = area.width() / std::max(1, per_page);
  return QRect(area.left() + slot * w, area.top(), w, area.height()).adjusted(8, 8, -8, -8);
}

QRect SliderTrack(QRect area) {
  const int y = area.top() + std::min(area.height() / 2, 14);
  return QRect(area.left() + 10, y - 3, std::max(1, area.width() - 20), 6);
}

int SliderPosAt(QRect area, int x, int min_pos, int max_pos) {
  const QRect t = SliderTrack(area);
  if (max_pos <= min_pos) return min_pos;
  // The fraction along the track is clamped to 0..1, so x values past either end give the minimum
  // or maximum.
  const double f = std::clamp(double(x - t.left()) / double(t.width()), 0.0, 1.0);
  // Adding 0.5 rounds to the nearest position. With range 0..100 and fraction 0.456, the result is
  // 46.
  return min_pos + int(f * (max_pos - min_pos) + 0.5);
}

int SliderX(QRect area, int pos, int min_pos, int max_pos) {
  const QRect t = SliderTrack(area);
  if (max_pos <= min_pos) return t.left();
  // This is the inverse of SliderPosAt, rounded the same way, so a position survives the round
  // trip within one step.
  return t.left() + int(double(pos - min_pos) / double(max_pos - min_pos) * t.width() + 0.5);
}

QColor PaletteColorAt(QRect area, QPoint p) {
  // Dividing by width - 1 puts the last column at fraction 1. The max keeps a 1 px area from
  // dividing by zero.
  const double fx = std::clamp(double(p.x() - area.left()) / std::max(1, area.width() - 1), 0.0, 1.0);
  const double fy = std::clamp(double(p.y() - area.top()) / std::max(1, area.height() - 1), 0.0, 1.0);
  // Top: white, middle: full colour, bottom: black.
  return QColor::fromHslF(float(fx * 0.999), 1.0f, float(1.0 - fy));
}

QPoint PalettePointOf(QRect area, const QColor& c) {
  const QColor hsl = c.toHsl();
  // Achromatic colours report hue -1 and are placed at the left edge.
  const double hue = hsl.hslHueF() < 0 ? 0 : hsl.hslHueF();
  const double light = hsl.lightnessF();
  return QPoint(area.left() + int(hue * (area.width() - 1)), area.top() + int((1.0 - light) * (area.height() - 1)));
}

}  // namespace rodent::layout
