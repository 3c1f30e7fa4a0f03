#pragma once
// The view's look: a dark theme with one accent colour (Manager::m_select_color),
// fonts, and the skin image cache.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <string>

#include "ui/ui_types.h"

namespace rodent::theme {

QColor Window();      // window background
QColor Panel();       // control surface
QColor PanelHover();
QColor PanelPressed();
QColor Border();
QColor Text();
QColor DimText();     // secondary text: at least 4.5:1 on every surface above
QColor Disabled();    // disabled controls only (no contrast is required of them)
QColor Accent();      // the toolkit's selection colour
QColor AccentText();  // the selection colour as text (links), made legible
QColor Online();
QColor Warning();

QColor FromArgb(Argb argb);       // 0 gives an invalid colour
QColor FromColorRef(ColorRef c);  // Windows colour value
// The control's colour, made legible on the theme's surfaces, or the theme's
// text colour when 0.
QColor TextColor(Argb argb);

// The contrast ratio of two colours as the Web Content Accessibility
// Guidelines define it: (L1 + 0.05) / (L2 + 0.05) of their relative
// luminances, lighter first; 1 to 21. Alpha is ignored.
double ContrastRatio(const QColor& a, const QColor& b);
// The smallest contrast that text must keep against its background.
inline constexpr double kMinTextContrast = 4.5;
// `fg` when it has `min_ratio` against every theme surface; otherwise `fg`
// mixed towards white just enough to reach it (the hue stays).
QColor Legible(const QColor& fg, double min_ratio = kMinTextContrast);

QString ToQString(const std::u16string& s);
std::u16string FromQString(const QString& s);

// The toolkit font at `pixel_size` (0: the default 13 px).
QFont Font(int pixel_size = 0, bool bold = false, const std::u16string& family = {});

// A skin image by its bare name; a null pixmap when missing.  Cached.
QPixmap Image(const std::u16string& name);
// Frame `state` of an image strip of `states` frames laid out side by side.
QPixmap Frame(const QPixmap& strip, int states, int state);

}  // namespace rodent::theme
