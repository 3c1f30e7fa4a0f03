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
QColor DimText();
QColor Disabled();
QColor Accent();      // the toolkit's selection colour
QColor Online();
QColor Warning();

QColor FromArgb(Argb argb);       // 0 gives an invalid colour
QColor FromColorRef(ColorRef c);  // Windows colour value
QColor TextColor(Argb argb);      // the control's colour, or the theme's text colour when 0

QString ToQString(const std::u16string& s);
std::u16string FromQString(const QString& s);

// The toolkit font at `pixel_size` (0: the default 13 px).
QFont Font(int pixel_size = 0, bool bold = false, const std::u16string& family = {});

// A skin image by its bare name; a null pixmap when missing.  Cached.
QPixmap Image(const std::u16string& name);
// Frame `state` of an image strip of `states` frames laid out side by side.
QPixmap Frame(const QPixmap& strip, int states, int state);

}  // namespace rodent::theme
