/*
 * Paints every kind of control with QPainter. PaintControl picks the painter by the control's
 * dynamic type. It first stores the control and its rectangle in file-level state, which Text
 * reads to keep text horizontally inside the control and to report each drawn text to the watcher
 * set by SetDrawnTextWatcher. Most painters try the control's skin image through DrawSkin and fall
 * back to themed rounded shapes. Geometry comes from the layout functions the hit tests also use.
 * Text goes through Fit, which shrinks or wraps it, and is elided on one line only as a last
 * resort.
 */
#include "ui/qt/control_painter.h"

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/qt/control_layout.h"
#include "ui/qt/theme.h"

namespace rodent {
namespace {

using theme::ToQString;

// A font size of 0 or less falls back to `fallback`. That is 0 unless a caller passes one, as
// PaintRates does with 12.
QFont FontOf(const MControlFont& c, int fallback = 0) {
  return theme::Font(c.GetFontSize() > 0 ? c.GetFontSize() : fallback, c.IsFontBold(), c.GetFontName());
}

// Centre takes precedence over right, and everything else is left. Any alignment without kVCenter
// is drawn top-aligned.
int QtAlign(int a) {
  int f = 0;
  if (a & align::kCenter) f |= Qt::AlignHCenter;
  else if (a & align::kRight) f |= Qt::AlignRight;
  else f |= Qt::AlignLeft;
  f |= (a & align::kVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
  return f;
}

// The half-pixel inset puts a 1 px border on pixel centres. An invalid colour means no pen or no
// brush.
void RoundRect(QPainter& p, QRectF r, const QColor& fill, const QColor& border = QColor(), qreal radius = 6) {
  p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Draws the control's skin image (a strip frame chosen by state); false when the skin has none.
bool DrawSkin(QPainter& p, const MControl& c, const PaintState& s) {
  const QPixmap strip = theme::Image(c.GetImage());
  if (strip.isNull()) return false;
  const int states = c.GetImageStates();
  int state = 0;
  // Only strips of four or more frames pick a frame by state: disabled 3, pressed 2, hover 1,
  // normal 0. Shorter strips always show frame 0.
  if (states >= 4) state = !s.enabled ? 3 : s.pressed ? 2 : s.hover ? 1 : 0;
  p.drawPixmap(s.rect, theme::Frame(strip, states, state));
  return true;
}

QColor Surface(const PaintState& s) {
  // A disabled control uses the same shade as a pressed one.
  if (!s.enabled) return theme::PanelPressed();
  if (s.pressed) return theme::PanelPressed();
  return s.hover ? theme::PanelHover() : theme::Panel();
}

// The watcher of drawn texts, and the control being drawn (UI thread only).
std::function<void(const DrawnText&)>& Watcher() {
  // A function-local static, created on the first call and shared by SetDrawnTextWatcher and Text.
  static std::function<void(const DrawnText&)> watcher;
  return watcher;
}
// Set by PaintControl before each control is drawn. Text reads both to clip its room and to label
// what it reports.
const MControl* drawn_control = nullptr;
QRect drawn_rect;

// The room `text` needs in `f` with `flags` when its lines may be `width` wide.
QSize Need(const QFont& f, int width, int flags, const QString& text) {
  // The alignment bits are stripped so that only layout flags such as word wrap affect the
  // measured size.
  const int layout = flags & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask);
  // The 1 << 20 height gives the text all the vertical room it wants, so only the width, at least
  // 1, limits wrapping.
  return QFontMetrics(f).boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), layout, text).size();
}

bool Fits(QSize need, QRect room) { return need.width() <= room.width() && need.height() <= room.height(); }

// How a text is drawn in its room: at its own size on its own lines when they
// fit; else a step or two smaller (a large text down to 13 px, a small one by
// 2 px at most, never below 10 px), on one line first, then wrapped at word
// ends where the room is tall enough for more lines. Only when nothing fits
// is a one-line text shortened with "…".
struct Fitted {
  QFont font;
  int flags;
};
Fitted Fit(QRect r, const QString& text, const QFont& f, int flags) {
  // Empty text, or text that fits at its own size, is returned unchanged.
  if (text.isEmpty() || Fits(Need(f, r.width(), flags, text), r)) return {f, flags};
  // A font sized in points reports a pixel size of -1 and is treated as 13 px.
  const int size = f.pixelSize() > 0 ? f.pixelSize() : 13;
  // A 16 px font may shrink to 13, a 12 px font to 10, and an 11 px font to 10 as well, because
  // the max lifts 9 to 10.
  const int smallest = size > 13 ? 13 : std::max(10, size - 2);
  auto at = [&](int px) {
    QFont g = f;
    g.setPixelSize(px);
    return g;
  };
  // This one-line pass is skipped when the caller already asked for wrapping. It starts one size
  // down because the full size already failed above.
  for (int px = size - 1; px >= smallest && !(flags & Qt::TextWordWrap); --px) {
    if (Fits(Need(at(px), r.width(), flags, text), r)) return {at(px), flags};
  }
  const int wrapped = flags | Qt::TextWordWrap;
  // The wrapped pass starts again at the full size, since wrapping alone may be enough.
  for (int px = size; px >= smallest; --px) {
    if (Fits(Need(at(px), r.width(), wrapped, text), r)) return {at(px), wrapped};
  }
  // When nothing fits, the original font and flags are kept, and Text elides the line if it is a
  // single line.
  return {f, flags};
}

// Draws `text` in `r`, or in the part of it inside the control: nothing shows
// beyond the control's own rectangle.
void Text(QPainter& p, QRect r, const QString& text, const QColor& color, const QFont& own_font, int own_flags) {
  // Only the horizontal extent is clamped to the control. A room reaching above or below it keeps
  // its height.
  if (!drawn_rect.isEmpty()) {
    r.setLeft(std::max(r.left(), drawn_rect.left()));
    r.setRight(std::min(r.right(), drawn_rect.right()));
  }
  const auto [f, flags] = Fit(r, text, own_font, own_flags);
  p.setFont(f);
  p.setPen(color);
  const QFontMetrics fm(f);
  const bool one_line = !(flags & Qt::TextWordWrap);
  // The watcher receives the clamped room and the size the fitted text needs. When nothing fit,
  // that size can exceed the room.
  if (Watcher() && !text.isEmpty()) Watcher()(DrawnText{drawn_control, text, r, Need(f, r.width(), flags, text)});
  // Only single-line text is elided. Wrapped text is drawn whole, and any excess is cut off by the
  // room.
  const QString shown = one_line ? fm.elidedText(text, Qt::ElideRight, std::max(0, r.width())) : text;
  p.drawText(r, flags, shown);
}

QColor TextOf(const MControl& c, const PaintState& s) {
  return s.enabled ? theme::TextColor(c.GetTextColor()) : theme::Disabled();
}

// --- Buttons ---------------------------------------------------------------

QString SymbolFor(const std::u16string& image) {
  // Matching is by substring of the lower-cased image name, in this order, so the first match
  // decides. An empty result makes the caller fall back to the button title.
  const QString n = ToQString(image).toLower();
  if (n.contains(QLatin1String("close"))) return QStringLiteral("\u2715");
  if (n.contains(QLatin1String("min"))) return QStringLiteral("\u2013");
  if (n.contains(QLatin1String("restore"))) return QStringLiteral("\u2750");
  if (n.contains(QLatin1String("max"))) return QStringLiteral("\u25A1");
  if (n.contains(QLatin1String("setting"))) return QStringLiteral("\u2699");
  if (n.contains(QLatin1String("return"))) return QStringLiteral("\u2190");
  if (n.contains(QLatin1String("pre"))) return QStringLiteral("\u2039");
  if (n.contains(QLatin1String("next"))) return QStringLiteral("\u203A");
  if (n.contains(QLatin1String("reset")) || n.contains(QLatin1String("restore"))) return QStringLiteral("\u21BA");
  return QString();
}

void PaintButton(QPainter& p, MButton& b, const PaintState& s) {
  const QString title = ToQString(b.GetTitle());
  // The skin is drawn first for every button kind, so text and help buttons draw over it as well.
  const bool skinned = DrawSkin(p, b, s);
  auto* toggle = dynamic_cast<ToggleButton*>(&b);
  const bool checked = toggle && toggle->GetCheck();
  // A text button is only accent-coloured text, underlined on hover, with no frame.
  if (dynamic_cast<CTextButton*>(&b)) {
    QFont f = FontOf(b);
    f.setUnderline(s.hover);
    Text(p, s.rect, title, s.enabled ? theme::AccentText() : theme::Disabled(), f, QtAlign(b.GetAlign()));
    return;
  }
  if (dynamic_cast<CHelpButton*>(&b)) {
    // The circle's diameter is the smaller side less 2 px, and the question mark is sized at two
    // thirds of that diameter.
    const int d = std::min(s.rect.width(), s.rect.height()) - 2;
    QRect c(s.rect.center().x() - d / 2, s.rect.center().y() - d / 2, d, d);
    p.setPen(QPen(s.hover ? theme::Accent() : theme::DimText(), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c);
    Text(p, c, QStringLiteral("?"), s.hover ? theme::Accent() : theme::DimText(), theme::Font(d * 2 / 3, true),
         Qt::AlignCenter);
    return;
  }
  // A skinned image button skips this branch and continues down the generic path.
  if (dynamic_cast<CImageButton*>(&b) && !skinned) {
    QString sym = SymbolFor(b.GetImage());
    if (sym.isEmpty()) sym = title;
    if (s.hover || s.pressed) RoundRect(p, s.rect, s.pressed ? theme::PanelPressed() : theme::PanelHover());
    const bool close = ToQString(b.GetImage()).contains(QLatin1String("close"));
    // The close button turns red only while hovered and enabled.
    const QColor fg = !s.enabled ? theme::Disabled() : (close && s.hover) ? QColor(0xFF, 0x5C, 0x5C) : theme::Text();
    // The glyph follows the button height: 11/20 of a 32 px button is 17 px. It never goes below
    // 12 px.
    Text(p, s.rect, sym, fg, theme::Font(std::max(12, s.rect.height() * 11 / 20), false), Qt::AlignCenter);
    return;
  }
  if (!skinned) {
    QColor fill = Surface(s);
    // Accent buttons and checked toggles fill with the accent colour, 15% lighter on hover. A
    // checked toggle also drops its border.
    if (dynamic_cast<AccentButton*>(&b) || checked) fill = s.enabled ? theme::Accent() : theme::Disabled();
    if ((dynamic_cast<AccentButton*>(&b) || checked) && s.hover && s.enabled) fill = fill.lighter(115);
    RoundRect(p, s.rect, fill, checked ? QColor() : theme::Border());
  }
  // The default text room is the button less 8 px on each side.
  QRect text_rect = s.rect.adjusted(8, 0, -8, 0);
  const QPixmap icon = theme::Image(b.GetIcon());
  if (!icon.isNull()) {
    // The icon is scaled to at most the button height less 8, keeping its aspect ratio. A
    // zero-height icon becomes square.
    const int h = std::min(icon.height(), s.rect.height() - 8);
    const int w = icon.height() ? icon.width() * h / icon.height() : h;
    QFontMetrics fm(FontOf(b));
    // The icon and title are centred together as one group, with a 6 px gap between them.
    const int total = w + (title.isEmpty() ? 0 : 6 + fm.horizontalAdvance(title));
    const int x = s.rect.center().x() - total / 2;
    p.drawPixmap(QRect(x, s.rect.center().y() - h / 2, w, h), icon);
    // The title's room runs from just after the icon to the button's right edge.
    text_rect = QRect(x + w + 6, s.rect.top(), s.rect.right() - x - w - 6, s.rect.height());
    Text(p, text_rect, title, TextOf(b, s), FontOf(b), Qt::AlignLeft | Qt::AlignVCenter);
    return;
  }
  if (dynamic_cast<CIconButton*>(&b) && !b.GetIcon().empty()) {
    // Icon missing from the skin: an arrow icon becomes an arrow glyph before
    // the title; any other icon is left out.
    const std::u16string& icon_name = b.GetIcon();
    QString glyph;
    if (icon_name.find(u"arrow_down") != std::u16string::npos) glyph = QStringLiteral("\u25BE  ");
    if (icon_name.find(u"arrow_up") != std::u16string::npos) glyph = QStringLiteral("\u25B4  ");
    Text(p, text_rect, glyph + title, TextOf(b, s), FontOf(b), Qt::AlignCenter);
    return;
  }
  // A checked toggle draws white text on its accent fill.
  Text(p, text_rect, title, checked ? QColor(Qt::white) : TextOf(b, s), FontOf(b), Qt::AlignCenter);
}

void PaintCheck(QPainter& p, MControlFont& c, bool checked, bool radio, const PaintState& s) {
  // The box is at most 18 px and is 2 px shorter than the control, placed at its left and centred
  // vertically.
  const int box = std::min(18, s.rect.height() - 2);
  QRect r(s.rect.left() + 1, s.rect.center().y() - box / 2, box, box);
  const QColor accent = s.enabled ? theme::Accent() : theme::Disabled();
  p.setRenderHint(QPainter::Antialiasing);
  if (radio) {
    p.setPen(QPen(checked ? accent : (s.hover ? theme::DimText() : theme::Border()), 1.5));
    p.setBrush(theme::Panel());
    // The radio ring is inset 1 px, and the checked dot inside it 5 px.
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    if (checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(r.adjusted(5, 5, -5, -5));
    }
  } else {
    RoundRect(p, r, checked ? accent : theme::Panel(), checked ? accent : (s.hover ? theme::DimText() : theme::Border()),
              4);
    if (checked) {
      QPen pen(Qt::white, 2);
      p.setPen(pen);
      QPainterPath tick;
      // The tick's points are fractions of the box, so the tick scales with the box.
      tick.moveTo(r.left() + box * 0.25, r.top() + box * 0.52);
      tick.lineTo(r.left() + box * 0.43, r.top() + box * 0.70);
      tick.lineTo(r.left() + box * 0.76, r.top() + box * 0.32);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    }
  }
  // The title starts 8 px past the box.
  Text(p, s.rect.adjusted(box + 8, 0, 0, 0), ToQString(c.GetTitle()), TextOf(c, s), FontOf(c),
       Qt::AlignLeft | Qt::AlignVCenter);
}

void PaintColorButton(QPainter& p, CColorButton& b, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = s.rect.adjusted(3, 3, -3, -3);
  RoundRect(p, r, theme::FromColorRef(b.GetColor()), theme::Border(), 5);
  // A checked swatch gets a 2 px ring around the whole control. Hover without a check gets a
  // thinner, dim ring.
  if (b.GetCheck()) {
    p.setPen(QPen(theme::Text(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(s.rect).adjusted(1, 1, -1, -1), 7, 7);
  } else if (s.hover) {
    p.setPen(QPen(theme::DimText(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(s.rect).adjusted(1, 1, -1, -1), 7, 7);
  }
}

// --- Static controls -------------------------------------------------------

void PaintText(QPainter& p, MText& t, const PaintState& s) {
  int flags = QtAlign(t.GetAlign());
  const QString text = ToQString(t.GetTitle());
  // Wrapping is turned on for explicit line breaks, or when the rect is taller than two lines of
  // the control's font.
  if (text.contains(QLatin1Char('\n')) || s.rect.height() > 2 * QFontMetrics(FontOf(t)).height())
    flags |= Qt::TextWordWrap;
  Text(p, s.rect, text, TextOf(t, s), FontOf(t), flags);
}

void PaintPicture(QPainter& p, MPicture& pic, const PaintState& s) {
  const QPixmap img = theme::Image(pic.GetImage());
  // Only single-frame images take this aspect check. Multi-state strips go straight to DrawSkin.
  if (!img.isNull() && pic.GetImageStates() <= 1 && s.rect.height() > 0 && img.height() > 0) {
    // A picture keeps its proportions unless its rectangle nearly has them (backgrounds fill).
    const double want = double(s.rect.width()) / s.rect.height();
    const double have = double(img.width()) / img.height();
    // Example: a 200x100 rect (ratio 2.0) and a 160x100 image (ratio 1.6) differ by 0.4, which is
    // more than 0.16. The image is therefore letterboxed. Within 10% it is left to DrawSkin, which
    // stretches it over the rect.
    if (std::abs(want - have) > 0.1 * have) {
      const QPixmap scaled = img.scaled(s.rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // The scaled image is centred and then shifted one pixel right and one pixel down.
      p.drawPixmap(s.rect.center() - QPoint(scaled.width() / 2, scaled.height() / 2) + QPoint(1, 1), scaled);
      return;
    }
  }
  if (DrawSkin(p, pic, s)) return;
  if (s.rect.width() > 420 || s.rect.height() > 420) return;  // a missing background stays empty
  // A missing picture: a quiet frame with a landscape glyph.
  RoundRect(p, s.rect, QColor(0x1E, 0x22, 0x29), theme::Border(), 6);
  p.setPen(QPen(theme::Disabled(), 1.5));
  // The landscape glyph occupies the middle third of the rect in both directions.
  const QRect c = s.rect.adjusted(s.rect.width() / 3, s.rect.height() / 3, -s.rect.width() / 3, -s.rect.height() / 3);
  QPainterPath m;
  m.moveTo(c.left(), c.bottom());
  m.lineTo(c.left() + c.width() * 0.4, c.top() + c.height() * 0.35);
  m.lineTo(c.left() + c.width() * 0.65, c.top() + c.height() * 0.7);
  m.lineTo(c.left() + c.width() * 0.8, c.top() + c.height() * 0.5);
  m.lineTo(c.right(), c.bottom());
  p.setBrush(Qt::NoBrush);
  p.drawPath(m);
}

void PaintArea(QPainter& p, CArea& a, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = theme::FromArgb(a.GetFill());
  // A round area gets a radius of half its shorter side, which makes a pill or a circle.
  const bool round = dynamic_cast<CRoundArea*>(&a) != nullptr;
  // An explicit fill takes precedence over the skin. With neither, a dark default panel is drawn.
  if (fill.isValid()) {
    RoundRect(p, s.rect, fill, theme::Border(), round ? std::min(s.rect.width(), s.rect.height()) / 2.0 : 6);
  } else if (!DrawSkin(p, a, s)) {
    RoundRect(p, s.rect, QColor(0x1D, 0x20, 0x27), theme::Border(), round ? 14 : 8);
  }
  if (!a.GetTitle().empty())
    Text(p, s.rect.adjusted(8, 0, -8, 0), ToQString(a.GetTitle()), TextOf(a, s), FontOf(a), QtAlign(a.GetAlign()));
}

void PaintProgress(QPainter& p, MProgress& bar, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  // The track is at most 10 px tall and is centred vertically.
  const int h = std::min(s.rect.height(), 10);
  QRect track(s.rect.left(), s.rect.center().y() - h / 2, s.rect.width(), h);
  RoundRect(p, track, theme::Panel(), QColor(), h / 2.0);
  auto* running = dynamic_cast<BusyBar*>(&bar);
  if (running && running->IsRunning()) {
    const int w = track.width() / 4;
    // Phase 0 to 100 slides a quarter-width block from just left of the track (x = left - w) to
    // just past its right end (x = left + width). The clip hides whatever lies outside the track.
    const int x = track.left() + (track.width() + w) * running->GetPhase() / 100 - w;
    p.save();
    p.setClipRect(track);
    RoundRect(p, QRect(x, track.top(), w, h), theme::Accent(), QColor(), h / 2.0);
    p.restore();
  } else {
    // qint64 keeps width times progress from overflowing int, and a maximum of 0 counts as 1.
    // Width 200 at 30 of 100 gives 60 px.
    const int w = int(qint64(track.width()) * bar.GetProgress() / std::max(1, bar.GetMaxValue()));
    // Any non-zero fill is at least h wide, so its rounded ends stay whole.
    if (w > 0) RoundRect(p, QRect(track.left(), track.top(), std::max(w, h), h), theme::Accent(), QColor(), h / 2.0);
  }
}

// --- Lists -----------------------------------------------------------------

void RowBackground(QPainter& p, QRect r, bool selected, bool hover) {
  if (selected) {
    // A selected row gets a darkened accent fill and a 3 px accent bar on its left, inset 5 px at
    // the top and bottom.
    RoundRect(p, r.adjusted(2, 1, -2, -1), theme::Accent().darker(220), QColor(), 5);
    p.fillRect(QRect(r.left() + 2, r.top() + 5, 3, r.height() - 10), theme::Accent());
  } else if (hover) {
    RoundRect(p, r.adjusted(2, 1, -2, -1), theme::PanelHover(), QColor(), 5);
  }
}

void ListFrame(QPainter& p, MControl& c, const PaintState& s) {
  if (!DrawSkin(p, c, s)) RoundRect(p, s.rect, QColor(0x1D, 0x20, 0x27), theme::Border(), 8);
}

void PaintComboBox(QPainter& p, MComboBox& combo, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  auto* two = dynamic_cast<RadioComboBox*>(&combo);
  const bool active = two && two->GetCheck();
  if (!DrawSkin(p, combo, s)) RoundRect(p, s.rect, Surface(s), active ? theme::Accent() : theme::Border());
  QRect text = s.rect.adjusted(10, 0, -26, 0);
  if (two) {
    const int d = 8;
    p.setPen(Qt::NoPen);
    p.setBrush(active ? theme::Accent() : theme::Disabled());
    p.drawEllipse(QRect(s.rect.left() + 10, s.rect.center().y() - d / 2, d, d));
    text.setLeft(text.left() + 16);
  }
  Text(p, text, ToQString(combo.GetTitle()), TextOf(combo, s), FontOf(combo), Qt::AlignLeft | Qt::AlignVCenter);
  // Chevron.
  const QPoint c(s.rect.right() - 14, s.rect.center().y());
  p.setPen(QPen(s.enabled ? theme::DimText() : theme::Disabled(), 1.6));
  p.drawLine(c + QPoint(-4, -2), c + QPoint(0, 2));
  p.drawLine(c + QPoint(0, 2), c + QPoint(4, -2));
}

void PaintTabs(QPainter& p, MTabCtrl& tab, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  // Without a skin, the column gets a flat dark fill.
  if (!DrawSkin(p, tab, s)) p.fillRect(s.rect, QColor(0x1A, 0x1D, 0x23));
  const auto items = tab.GetItems();
  // These rects come from the same layout the tab hit test uses. Hidden items have empty rects and
  // are skipped below.
  const auto rects = layout::TabItems(tab, s.rect);
  const int sel = tab.GetSelectItem();
  for (size_t i = 0; i < items.size(); ++i) {
    if (rects[i].isEmpty()) continue;
    const QRect r = rects[i];
    const bool selected = int(i) == sel;
    if (selected) {
      p.fillRect(r, theme::Accent().darker(260));
      p.fillRect(QRect(r.left(), r.top(), 4, r.height()), theme::Accent());
    } else if (s.hover_index == int(i)) {
      p.fillRect(r, theme::PanelHover());
    }
    int x = r.left() + 24;
    const QPixmap icon = theme::Image(items[i].icon);
    if (!icon.isNull()) {
      // Icons are square, at most 24 px, and 16 px shorter than the row.
      const int d = std::min(24, r.height() - 16);
      p.drawPixmap(QRect(x, r.center().y() - d / 2, d, d), icon);
      x += d + 12;
    }
    Text(p, QRect(x, r.top(), r.right() - x - 8, r.height()), ToQString(items[i].text),
         selected ? theme::Text() : theme::DimText(), theme::Font(14, selected), Qt::AlignLeft | Qt::AlignVCenter);
  }
}

void PaintTextList(QPainter& p, CListBase& list, const PaintState& s) {
  ListFrame(p, list, s);
  const auto items = list.GetItems();
  // "list" is not one of RowHeight's named kinds, so these rows are 30 px.
  const int rh = layout::RowHeight("list");
  const QRect area = s.rect.adjusted(4, 4, -4, -4);
  p.save();
  // Rows partly outside the inset area are cut by this clip.
  p.setClipRect(area);
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect r = layout::Row(area, int(i), rh, s.scroll);
    // Rows wholly outside the area are skipped, and partly visible ones are drawn and clipped.
    if (r.bottom() < area.top() || r.top() > area.bottom()) continue;
    RowBackground(p, r, int(i) == list.GetCurSel(), int(i) == s.hover_index);
    Text(p, r.adjusted(14, 0, -8, 0), ToQString(items[i].text), TextOf(list, s), FontOf(list),
         Qt::AlignLeft | Qt::AlignVCenter);
  }
  p.restore();
}

QColor RecordColor(int type) {
  switch (type) {
    // Type 1 is dim, types 2 and 3 are blue, 4 and 5 use the online colour, and any other type the
    // warning colour.
    case 1: return theme::DimText();
    case 2: case 3: return QColor(0x5A, 0xA9, 0xFF);
    case 4: case 5: return theme::Online();
    default: return theme::Warning();
  }
}

void PaintRecords(QPainter& p, EventList& rec, const PaintState& s) {
  ListFrame(p, rec, s);
  const auto items = rec.GetRecordItems();
  const int rh = layout::RowHeight("records");
  const QRect area = s.rect.adjusted(4, 4, -4, -4);
  const int sel = rec.GetSelectEvent();
  p.save();
  p.setClipRect(area);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont num = theme::Font(11);
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect r = layout::Row(area, int(i), rh, s.scroll);
    if (r.bottom() < area.top() || r.top() > area.bottom()) continue;
    RowBackground(p, r, int(i) == sel, int(i) == s.hover_index);
    // The 1-based row number is right-aligned in a 28 px column. It is followed by a 6 px type dot
    // at 44 px and the text from 58 px.
    Text(p, QRect(r.left() + 8, r.top(), 28, r.height()), QString::number(i + 1), theme::DimText(), num,
         Qt::AlignRight | Qt::AlignVCenter);
    p.setPen(Qt::NoPen);
    p.setBrush(RecordColor(items[i].type));
    p.drawEllipse(QRect(r.left() + 44, r.center().y() - 3, 6, 6));
    Text(p, r.adjusted(58, 0, -8, 0), ToQString(items[i].text), TextOf(rec, s), FontOf(rec),
         Qt::AlignLeft | Qt::AlignVCenter);
  }
  p.restore();
}

void PaintKeyList(QPainter& p, ButtonList& keys, const PaintState& s) {
  ListFrame(p, keys, s);
  const auto items = keys.GetItems();
  const int rh = layout::RowHeight("keys");
  const QRect area = s.rect.adjusted(4, 4, -4, -4);
  p.save();
  p.setClipRect(area);
  // Unlike the other lists, every key row is drawn and left to the clip, visible or not.
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect r = layout::Row(area, int(i), rh, s.scroll);
    RowBackground(p, r, int(i) == keys.GetSelectItem(), int(i) == s.hover_index);
    const QRect inner = r.adjusted(14, 4, -8, -4);
    // The name fills the top half of the row's inner rect and the description the bottom half.
    Text(p, QRect(inner.left(), inner.top(), inner.width(), inner.height() / 2), ToQString(items[i].name),
         theme::Text(), theme::Font(13, true), Qt::AlignLeft | Qt::AlignVCenter);
    Text(p, QRect(inner.left(), inner.center().y(), inner.width(), inner.height() / 2), ToQString(items[i].desc),
         theme::DimText(), theme::Font(12), Qt::AlignLeft | Qt::AlignVCenter);
  }
  p.restore();
}

void PaintRates(QPainter& p, ReportRateSelector& rate, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const auto items = rate.GetItems();
  for (size_t i = 0; i < items.size(); ++i) {
    // Each rate gets an equal share of the width, inset 3 px and rounded into a pill by half its
    // height.
    const QRect cell = layout::Cell(s.rect, int(i), int(items.size())).adjusted(3, 3, -3, -3);
    const bool selected = int(i) == rate.GetSelectItem();
    RoundRect(p, cell, selected ? theme::Accent() : (int(i) == s.hover_index ? theme::PanelHover() : theme::Panel()),
              selected ? QColor() : theme::Border(), cell.height() / 2.0);
    const int d = 7;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::FromColorRef(items[i].color));
    p.drawEllipse(QRect(cell.left() + 10, cell.center().y() - d / 2, d, d));
    // The text room starts 20 px in, past the colour dot.
    Text(p, cell.adjusted(20, 0, -4, 0), ToQString(items[i].text), selected ? QColor(Qt::white) : TextOf(rate, s),
         FontOf(rate, 12), Qt::AlignCenter);
  }
}

// --- Device controls -------------------------------------------------------

// A mouse outline standing in for a missing device picture.  It keeps a
// mouse's proportions and stays of a modest size in large areas, where an
// outline stretched over the whole area would look like a drawing error.
void PaintMouseGlyph(QPainter& p, QRect r, const QColor& c) {
  constexpr int kMaxHeight = 200;
  // The height is the least of the area height, 1.5 times its width and 200, and the width is 3/5
  // of that height, so the shape is always 3:5. A 100x400 area gives h = min(400, 150, 200) = 150
  // and w = 90.
  const int h = std::min({r.height(), r.width() * 3 / 2, kMaxHeight});
  const int w = h * 3 / 5;
  const QRectF body(r.center().x() - w / 2.0, r.center().y() - h / 2.0, w, h);
  // The line between the buttons and the palm sits 38% of the way down the body.
  const qreal split = body.top() + h * 0.38;
  QColor fill = c;
  fill.setAlpha(18);
  p.setPen(QPen(c, h > 80 ? 2.5 : 2));
  p.setBrush(fill);
  p.drawRoundedRect(body, w / 2.0, w / 2.0);
  p.drawLine(QPointF(body.left() + 1, split), QPointF(body.right() - 1, split));
  const qreal x = body.center().x();
  // Below 60 px the wheel is left out, and the seam is a single line.
  if (h < 60) {
    p.drawLine(QPointF(x, body.top() + 2), QPointF(x, split));
    return;
  }
  // The button seam, broken by the wheel.
  const qreal ww = std::max(5.0, w * 0.1);
  const QRectF wheel(x - ww / 2, body.top() + h * 0.12, ww, h * 0.15);
  p.drawLine(QPointF(x, body.top() + 2), QPointF(x, wheel.top()));
  p.drawLine(QPointF(x, wheel.bottom()), QPointF(x, split));
  QColor wheel_fill = c;
  wheel_fill.setAlpha(70);
  p.setBrush(wheel_fill);
  p.drawRoundedRect(wheel, ww / 2, ww / 2);
}

void PaintBatteryGlyph(QPainter& p, QRect r, int level, bool charging, const QColor& text) {
  // The rightmost 3 px are kept for the terminal nub.
  const QRect body(r.left(), r.top(), r.width() - 3, r.height());
  p.setPen(QPen(text, 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.fillRect(QRect(body.right() + 1, body.center().y() - 3, 2, 6), text);
  // A level of 20% or less is drawn red.
  const QColor fill = level <= 20 ? QColor(0xFF, 0x5C, 0x5C) : theme::Online();
  // The level is clamped to 0..100 and scaled to the body less its 2 px inner margins. A 30 px
  // glyph has a 27 px body, so 50% fills 23 * 50 / 100 = 11 px.
  const int w = (body.width() - 4) * std::clamp(level, 0, 100) / 100;
  if (w > 0) p.fillRect(QRect(body.left() + 2, body.top() + 2, w, body.height() - 4), fill);
  if (charging) {
    QPainterPath bolt;
    // The bolt sits in the middle 40% of the body's width.
    const QRectF b = QRectF(body).adjusted(body.width() * 0.3, 2, -body.width() * 0.3, -2);
    bolt.moveTo(b.left() + b.width() * 0.6, b.top());
    bolt.lineTo(b.left(), b.center().y() + 1);
    bolt.lineTo(b.center().x(), b.center().y() + 1);
    bolt.lineTo(b.left() + b.width() * 0.4, b.bottom());
    bolt.lineTo(b.right(), b.center().y() - 1);
    bolt.lineTo(b.center().x(), b.center().y() - 1);
    bolt.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(bolt);
  }
}

void PaintDeviceList(QPainter& p, DeviceCardList& list, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const auto devices = list.GetDevices();
  const int per_page = list.RowsPerPage();
  const int first = list.GetFirstVisible();
  const int sel = list.GetSelectIndex();
  // Slots run from the first visible device until the page is full or the devices run out.
  for (int slot = 0; slot < per_page && first + slot < int(devices.size()); ++slot) {
    const auto& d = devices[size_t(first + slot)];
    const QRect card = layout::DeviceCard(s.rect, slot, per_page);
    const bool selected = first + slot == sel;
    const bool hover = first + slot == s.hover_index;
    // The list image is the background of every card. Without it, a rounded panel shows hover by
    // its fill and selection by its border.
    const QPixmap bk = theme::Image(list.GetImage());
    if (!bk.isNull()) p.drawPixmap(card, bk);
    else RoundRect(p, card, hover ? theme::PanelHover() : theme::Panel(), selected ? theme::Accent() : theme::Border(), 10);
    // A card with an image shows selection as a 2 px accent ring drawn over the image.
    if (selected && !bk.isNull()) {
      p.setPen(QPen(theme::Accent(), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 10, 10);
    }
    // The picture room leaves 86 px at the bottom for the name, the state line and the version.
    const QRect pic = card.adjusted(20, 16, -20, -86);
    const QPixmap img = theme::Image(d.picture);
    if (!img.isNull()) {
      const QPixmap scaled = img.scaled(pic.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      p.drawPixmap(pic.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    } else {
      // The fallback outline uses the text colour for a device with state above 0, and the
      // disabled colour otherwise.
      PaintMouseGlyph(p, pic.adjusted(0, 10, 0, -10), d.state > 0 ? theme::Text() : theme::Disabled());
    }
    if (const QString mark = ToQString(list.GetMarkText()); !mark.isEmpty()) {
      // A small badge in the card's top right corner.
      const QFontMetrics mfm(theme::Font(11, true));
      // The badge is the mark's width plus 16 px, placed 14 px in from the card's right edge and
      // 12 px down.
      const QRect badge(card.right() - 14 - mfm.horizontalAdvance(mark) - 16, card.top() + 12,
                        mfm.horizontalAdvance(mark) + 16, 20);
      RoundRect(p, badge, theme::Panel(), theme::Accent(), 10);
      Text(p, badge, mark, theme::Accent(), theme::Font(11, true), Qt::AlignCenter);
    }
    const QRect name(card.left() + 12, card.bottom() - 78, card.width() - 24, 24);
    Text(p, name, ToQString(d.name), d.state > 0 ? theme::Text() : theme::DimText(), theme::Font(15, true),
         Qt::AlignCenter);
    // State line: dot, connection, battery.
    const QColor dot = d.state == 1 ? theme::Online() : d.state > 1 ? theme::Warning() : theme::Disabled();
    // Mode 1 shows as 2.4G and any other mode as USB. A device with state 0 or below shows a dash
    // instead.
    const QString mode = d.state > 0 ? (d.mode == 1 ? QStringLiteral("2.4G") : QStringLiteral("USB"))
                                     : QStringLiteral("\u2014");
    QFontMetrics fm(theme::Font(12));
    // The line's width is 14 px for the dot, plus the mode text, plus 44 px when there is a
    // battery level. The whole line is then centred under the card.
    const int line_w = 14 + fm.horizontalAdvance(mode) + (d.battery_level > 0 ? 44 : 0);
    int x = card.center().x() - line_w / 2;
    const int y = card.bottom() - 44;
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRect(x, y + 6, 8, 8));
    x += 14;
    Text(p, QRect(x, y, fm.horizontalAdvance(mode) + 2, 20), mode, theme::DimText(), theme::Font(12),
         Qt::AlignLeft | Qt::AlignVCenter);
    x += fm.horizontalAdvance(mode) + 10;
    if (d.battery_level > 0) PaintBatteryGlyph(p, QRect(x, y + 4, 30, 12), d.battery_level, d.battery_status == 1,
                                               theme::DimText());
    if (d.release > 0) {
      // The release is shown in hex as its first digit, a dot and its last two digits. 0x123 gives
      // "123" and so V1.23.
      const QString hex = QString::number(d.release, 16).toUpper();
      const QString v = ToQString(list.GetVersionText()) + QStringLiteral(" V") + hex.left(1) + QLatin1Char('.') +
                        hex.right(2);
      Text(p, QRect(card.left() + 8, card.bottom() - 24, card.width() - 16, 18), v.trimmed(), theme::DimText(),
           theme::Font(11), Qt::AlignCenter);
    }
  }
  // Page dots when the rows do not fit.
  const int pages = (int(devices.size()) + per_page - 1) / std::max(1, per_page);
  // Pages round up: 5 devices at 2 per page make 3 pages. The current page is the first visible
  // index divided by the page size.
  if (pages > 1) {
    const int cur = first / std::max(1, per_page);
    // The dots are 16 px apart, starting 8 px per page left of the centre.
    int x = s.rect.center().x() - pages * 8;
    for (int i = 0; i < pages; ++i, x += 16) {
      p.setPen(Qt::NoPen);
      p.setBrush(i == cur ? theme::Accent() : theme::Disabled());
      p.drawEllipse(QRect(x, s.rect.bottom() - 4, 6, 6));
    }
  }
}

void PaintDeviceState(QPainter& p, ConnectionStatus& st, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  if (!DrawSkin(p, st, s)) RoundRect(p, s.rect, theme::Panel(), theme::Border(), s.rect.height() / 2.0);
  // State 1 uses the online colour, higher states the warning colour, and 0 or below the disabled
  // colour, the same mapping as the device cards.
  const QColor dot = st.GetState() == 1 ? theme::Online() : st.GetState() > 1 ? theme::Warning() : theme::Disabled();
  p.setPen(Qt::NoPen);
  p.setBrush(dot);
  p.drawEllipse(QRect(s.rect.left() + 14, s.rect.center().y() - 4, 8, 8));
  Text(p, s.rect.adjusted(30, 0, -10, 0), ToQString(st.GetTitle()), TextOf(st, s), FontOf(st),
       Qt::AlignLeft | Qt::AlignVCenter);
}

void PaintBattery(QPainter& p, BatteryCtrl& b, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const int level = b.GetLevel();
  const bool charging = b.GetStatus() == 1;
  const QRect glyph(s.rect.left() + 2, s.rect.center().y() - 7, 30, 14);
  PaintBatteryGlyph(p, glyph, level, charging, TextOf(b, s).alpha() ? theme::DimText() : theme::DimText());
  // A level of 0 while not charging shows "--" rather than 0%.
  const QString text = (level == 0 && !charging) ? QStringLiteral("--") : QString::number(level) + QLatin1Char('%');
  Text(p, s.rect.adjusted(40, 0, 0, 0), text, theme::Text(), theme::Font(12, true), Qt::AlignLeft | Qt::AlignVCenter);
}

void PaintDpi(QPainter& p, DPIControl& dpi, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const auto stages = dpi.GetStages();
  const int sel = dpi.GetSelectItem();
  for (size_t i = 0; i < stages.size(); ++i) {
    // Cells come from the same Cell layout the DPI hit test uses, inset 3 px at the sides.
    const QRect cell = layout::Cell(s.rect, int(i), int(stages.size())).adjusted(3, 0, -3, 0);
    const bool selected = int(i) == sel;
    RoundRect(p, cell, selected ? theme::Accent().darker(230) : (int(i) == s.hover_index ? theme::PanelHover() : theme::Panel()),
              selected ? theme::Accent() : theme::Border(), 8);
    const QRect sq = layout::DpiColorSquare(cell);
    RoundRect(p, sq, theme::FromColorRef(stages[i].color), QColor(255, 255, 255, 90), 4);
    Text(p, QRect(sq.right() + 6, sq.top(), cell.right() - sq.right() - 10, sq.height()),
         QString::number(i + 1), theme::DimText(), theme::Font(11), Qt::AlignLeft | Qt::AlignVCenter);
    // The stage whose index matches the edit index gets no value text.
    if (dpi.GetEditIndex() != int(i)) {
      const QString value = QString::number(stages[i].dpi);
      // The value's size starts at a third of the cell height, held within 10..20 px. It shrinks 1
      // px at a time while it is wider than the cell less 8, stopping at 9 px.
      int size = std::clamp(cell.height() / 3, 10, 20);
      while (size > 9 && QFontMetrics(theme::Font(size, true)).horizontalAdvance(value) > cell.width() - 8) --size;
      Text(p, cell.adjusted(4, sq.height() + 8, -4, -4), value, theme::Text(), theme::Font(size, true),
           Qt::AlignCenter);
    }
  }
}

void PaintSlider(QPainter& p, CSliderBase& slider, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  // The track and knob x come from the layout functions that also turn clicks back into positions.
  const QRect track = layout::SliderTrack(s.rect);
  const int min = slider.GetMinProgress(), max = slider.GetMaxProgress();
  const int x = layout::SliderX(s.rect, slider.GetProgress(), min, max);
  RoundRect(p, track, theme::Panel(), theme::Border(), 3);
  // The filled part is at least 6 px wide, so it stays visible at the minimum.
  RoundRect(p, QRect(track.left(), track.top(), std::max(6, x - track.left()), track.height()),
            s.enabled ? theme::Accent() : theme::Disabled(), QColor(), 3);
  const int k = 16;
  p.setPen(QPen(s.enabled ? theme::Accent() : theme::Disabled(), 2));
  p.setBrush(s.pressed ? theme::Accent() : theme::Text());
  p.drawEllipse(QRect(x - k / 2, track.center().y() - k / 2, k, k));
  if (auto* dpi = dynamic_cast<DPISlider*>(&slider)) {
    const QRect labels(track.left(), track.bottom() + 8, track.width(), 16);
    Text(p, labels, ToQString(dpi->GetStepText()), theme::DimText(), theme::Font(11), Qt::AlignLeft | Qt::AlignTop);
    Text(p, labels, ToQString(dpi->GetMaxText()), theme::DimText(), theme::Font(11), Qt::AlignRight | Qt::AlignTop);
  }
}

void PaintMouse(QPainter& p, MousePicture& mouse, const PaintState& s) {
  p.setRenderHint(QPainter::Antialiasing);
  const QPixmap img = theme::Image(mouse.GetImage());
  if (!img.isNull()) {
    const QPixmap scaled = img.scaled(s.rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawPixmap(s.rect.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
  } else {
    PaintMouseGlyph(p, s.rect.adjusted(s.rect.width() / 3, 20, -s.rect.width() / 3, -20), theme::Border());
  }
  const auto items = mouse.GetItems();
  const int sel = mouse.GetSelectItem();
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    // Hover highlights an item exactly as selection does.
    const bool selected = int(i) == sel || int(i) == s.hover_index;
    QPen pen(selected ? theme::Accent() : theme::DimText(), 1.4);
    if (!it.solid) pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawLine(QPoint(it.left.x, it.left.y), QPoint(it.right.x, it.right.y));
    // Direction 0 puts the dot at the line's right end and the label left of its left end. Any
    // other direction mirrors this.
    const QPoint dot = it.direction == 0 ? QPoint(it.right.x, it.right.y) : QPoint(it.left.x, it.left.y);
    p.setBrush(selected ? theme::Accent() : theme::DimText());
    p.drawEllipse(dot, 3, 3);
    const QFont f = theme::Font(12, selected);
    // The label runs from its line's end towards the control's edge; when it
    // is wider than that, Text makes it smaller or gives it a second line.
    const int room = it.direction == 0 ? it.left.x - 6 - s.rect.left() : s.rect.right() - it.right.x - 6;
    // The label width is its text width plus 4, kept between 1 and the room to the control's edge.
    // A 70 px name with 50 px of room gets a 50 px box, and Text then shrinks or wraps it within
    // the 40 px height.
    const int w = std::clamp(QFontMetrics(f).horizontalAdvance(ToQString(it.name)) + 4, 1, std::max(1, room));
    const QRect label = it.direction == 0 ? QRect(it.left.x - w - 6, it.left.y - 20, w, 40)
                                          : QRect(it.right.x + 6, it.right.y - 20, w, 40);
    Text(p, label, ToQString(it.name), selected ? theme::Text() : theme::DimText(), f,
         (it.direction == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
}

void PaintPalette(QPainter& p, MPalette& pal, const PaintState& s) {
  const QRect area = s.rect.adjusted(1, 1, -1, -1);
  // One static image, shared by every palette, caches the gradient and is rebuilt only when the
  // area size changes. Each pixel comes from the same PaletteColorAt used for picking, with the
  // area moved to 0,0.
  static QImage cache;
  if (cache.size() != area.size()) {
    QImage img(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, layout::PaletteColorAt(QRect(QPoint(0, 0), area.size()), QPoint(x, y)).rgb());
    cache = img;
  }
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // The 6 px rounded clip matches the palette's corner radius.
  clip.addRoundedRect(QRectF(area), 6, 6);
  p.save();
  p.setClipPath(clip);
  p.drawImage(area.topLeft(), cache);
  p.restore();
  // The marker stays whole inside the control: colours at the edges (pure
  // red, white, black) would otherwise show half a ring.
  constexpr int kRing = 9;
  QPoint at = layout::PalettePointOf(area, theme::FromColorRef(pal.GetSelectColor()));
  // The max keeps the upper bound from falling below the lower one in controls narrower than two
  // ring margins.
  at.setX(std::clamp(at.x(), s.rect.left() + kRing, std::max(s.rect.left() + kRing, s.rect.right() - kRing)));
  at.setY(std::clamp(at.y(), s.rect.top() + kRing, std::max(s.rect.top() + kRing, s.rect.bottom() - kRing)));
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  // A white inner ring inside a black outer ring keeps the marker visible over both light and dark
  // colours.
  p.drawEllipse(at, 6, 6);
  p.setPen(QPen(Qt::black, 1));
  p.drawEllipse(at, 8, 8);
}

}  // namespace

// Replaces any earlier watcher. Text skips reporting while the stored function is empty.
void SetDrawnTextWatcher(std::function<void(const DrawnText&)> watcher) { Watcher() = std::move(watcher); }

void PaintControl(QPainter& p, MControl& c, const PaintState& s) {
  // Set before dispatch so that Text can clip to this control and name it. Both keep their values
  // after the call until the next control is painted.
  drawn_control = &c;
  drawn_rect = s.rect;
  // A tab layout draws only its skin.
  if (auto* x = dynamic_cast<MTabLayout*>(&c)) {
    DrawSkin(p, *x, s);
    return;
  }
  // The first matching cast wins, so a control that is more than one of these types is painted by
  // the earliest branch that matches.
  if (auto* x = dynamic_cast<MText*>(&c)) return PaintText(p, *x, s);
  if (auto* x = dynamic_cast<MPicture*>(&c)) return PaintPicture(p, *x, s);
  if (auto* x = dynamic_cast<MButton*>(&c)) return PaintButton(p, *x, s);
  if (auto* x = dynamic_cast<CCheckButton*>(&c)) return PaintCheck(p, *x, x->GetCheck(), false, s);
  if (auto* x = dynamic_cast<CRadioButton*>(&c)) return PaintCheck(p, *x, x->GetCheck(), true, s);
  if (auto* x = dynamic_cast<CColorButton*>(&c)) return PaintColorButton(p, *x, s);
  if (auto* x = dynamic_cast<CArea*>(&c)) return PaintArea(p, *x, s);
  if (auto* x = dynamic_cast<MProgress*>(&c)) return PaintProgress(p, *x, s);
  if (auto* x = dynamic_cast<MComboBox*>(&c)) return PaintComboBox(p, *x, s);
  if (auto* x = dynamic_cast<MTabCtrl*>(&c)) return PaintTabs(p, *x, s);
  if (auto* x = dynamic_cast<CListBase*>(&c)) return PaintTextList(p, *x, s);
  if (auto* x = dynamic_cast<EventList*>(&c)) return PaintRecords(p, *x, s);
  if (auto* x = dynamic_cast<ButtonList*>(&c)) return PaintKeyList(p, *x, s);
  if (auto* x = dynamic_cast<ReportRateSelector*>(&c)) return PaintRates(p, *x, s);
  if (auto* x = dynamic_cast<DeviceCardList*>(&c)) return PaintDeviceList(p, *x, s);
  if (auto* x = dynamic_cast<ConnectionStatus*>(&c)) return PaintDeviceState(p, *x, s);
  if (auto* x = dynamic_cast<BatteryCtrl*>(&c)) return PaintBattery(p, *x, s);
  if (auto* x = dynamic_cast<DPIControl*>(&c)) return PaintDpi(p, *x, s);
  if (auto* x = dynamic_cast<CSliderBase*>(&c)) return PaintSlider(p, *x, s);
  if (auto* x = dynamic_cast<MousePicture*>(&c)) return PaintMouse(p, *x, s);
  if (auto* x = dynamic_cast<MPalette*>(&c)) return PaintPalette(p, *x, s);
  // MEdit draws through its line edit.
}

}  // namespace rodent
