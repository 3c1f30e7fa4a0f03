/*
 * Supplies the Qt back end's look: fixed dark palette colours plus an accent taken from Manager's
 * selection colour, and a contrast helper that lightens text colours until they are legible on the
 * lightest theme surface. It also converts strings between std::u16string and QString, builds
 * fonts with fallback families, caches skin images by path, and cuts one state out of a horizontal
 * image strip.
 */
#include "ui/qt/theme.h"

#include <QFontDatabase>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "ui/manager.h"

namespace rodent::theme {

QColor Window() { return QColor(0x16, 0x18, 0x1D); }
QColor Panel() { return QColor(0x25, 0x29, 0x31); }
QColor PanelHover() { return QColor(0x30, 0x35, 0x3F); }
QColor PanelPressed() { return QColor(0x1C, 0x1F, 0x25); }
QColor Border() { return QColor(0x3A, 0x40, 0x4B); }
QColor Text() { return QColor(0xE8, 0xEA, 0xED); }
QColor DimText() { return QColor(0x9A, 0xA1, 0xAC); }
QColor Disabled() { return QColor(0x5C, 0x62, 0x6C); }
// Alpha is forced opaque, so a stored colour with zero alpha still draws.
QColor Accent() { return FromArgb(Manager::m_select_color.load() | 0xFF000000u); }
QColor AccentText() { return Legible(Accent()); }
QColor Online() { return QColor(0x3D, 0xDC, 0x84); }
QColor Warning() { return QColor(0xF2, 0xB3, 0x3D); }

QColor FromArgb(Argb argb) {
  // Zero means no colour and gives an invalid QColor; TextColor likewise takes 0 as the default
  // text colour.
  if (argb == 0) return QColor();
  return QColor::fromRgba(argb);
}

QColor FromColorRef(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QColor TextColor(Argb argb) { return argb ? Legible(QColor::fromRgba(argb)) : Text(); }

namespace {

double Linear(double channel) {
  // Converts an sRGB channel in 0..1 to linear light, as relative luminance needs.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// The lightest surface text is drawn on; the theme's surfaces are all dark,
// so a colour legible on it is legible on the others.
QColor LightestSurface() {
  QColor lightest = Window();
  for (const QColor& c : {Panel(), PanelHover(), PanelPressed()}) {
    if (Luminance(c) > Luminance(lightest)) lightest = c;
  }
  return lightest;
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), a.alpha());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The ratio runs from 1 for equal luminance up to 21 for black against white: (1 + 0.05) / (0 +
  // 0.05).
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Legible(const QColor& fg, double min_ratio) {
  const QColor surface = LightestSurface();
  // An invalid colour, or one already clear enough against the lightest surface, comes back
  // unchanged; otherwise it is mixed toward white, keeping its alpha.
  if (!fg.isValid() || ContrastRatio(fg, surface) >= min_ratio) return fg;
  const QColor white(0xFF, 0xFF, 0xFF, fg.alpha());
  // The contrast grows with the share of white; find the smallest share.
  double lo = 0, hi = 1;
  // Twenty halvings narrow the share of white to within about one millionth, and hi always stays
  // on the side that meets the ratio.
  for (int i = 0; i < 20; ++i) {
    const double mid = (lo + hi) / 2;
    (ContrastRatio(Mix(fg, white, mid), surface) >= min_ratio ? hi : lo) = mid;
  }
  QColor out = Mix(fg, white, hi);
  // Rounding to 8 bits can land a hair short; step on until it holds.
  for (double t = hi; ContrastRatio(out, surface) < min_ratio && t < 1; t = std::min(1.0, t + 1.0 / 255)) {
    out = Mix(fg, white, t);
  }
  return out;
}

QString ToQString(const std::u16string& s) {
  return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

std::u16string FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

QFont Font(int pixel_size, bool bold, const std::u16string& family) {
  // An empty family falls back to Manager's font name, and a non-positive size to 13 px.
  std::u16string name = family.empty() ? Manager::GetFontName() : family;
  QFont f;
  if (!name.empty()) f.setFamilies({ToQString(name), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  else f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  f.setPixelSize(pixel_size > 0 ? pixel_size : 13);
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QPixmap Image(const std::u16string& name) {
  if (name.empty()) return QPixmap();
  static std::mutex mu;
  // The cache is static and shared, so the mutex guards it; failed loads are cached too, as null
  // pixmaps, so a missing file is not tried again.
  static QHash<QString, QPixmap> cache;
  const QString path = ToQString(Manager::SkinPath(name));
  std::lock_guard lock(mu);
  auto it = cache.find(path);
  if (it != cache.end()) return *it;
  QPixmap p;
  p.load(path);
  cache.insert(path, p);
  return p;
}

QPixmap Frame(const QPixmap& strip, int states, int state) {
  if (strip.isNull() || states <= 1) return strip;
  // The strip is split into equal-width frames and state is clamped to a valid one: a 120 px strip
  // of 4 states at state 2 gives x 60, width 30.
  const int w = strip.width() / states;
  state = std::clamp(state, 0, states - 1);
  return strip.copy(w * state, 0, w, strip.height());
}

}  // namespace rodent::theme
