#include "ui/qt/theme.h"

#include <QFontDatabase>
#include <QHash>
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
QColor Accent() { return FromArgb(Manager::m_select_color.load() | 0xFF000000u); }
QColor Online() { return QColor(0x3D, 0xDC, 0x84); }
QColor Warning() { return QColor(0xF2, 0xB3, 0x3D); }

QColor FromArgb(Argb argb) {
  if (argb == 0) return QColor();
  return QColor::fromRgba(argb);
}

QColor FromColorRef(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QColor TextColor(Argb argb) { return argb ? QColor::fromRgba(argb) : Text(); }

QString ToQString(const std::u16string& s) {
  return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

std::u16string FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

QFont Font(int pixel_size, bool bold, const std::u16string& family) {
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
  const int w = strip.width() / states;
  state = std::clamp(state, 0, states - 1);
  return strip.copy(w * state, 0, w, strip.height());
}

}  // namespace rodent::theme
