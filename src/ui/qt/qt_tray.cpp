/*
 * Shows a tray icon through QSystemTrayIcon and reports clicks to an owner window as posted
 * messages carrying id_ as wParam and a mouse message kind as lParam.
 */
#include "ui/qt/qt_tray.h"

#include <QIcon>

#include "ui/mwindow.h"
#include "ui/qt/theme.h"

namespace rodent {

QtTrayIcon::QtTrayIcon() = default;
QtTrayIcon::~QtTrayIcon() { Remove(); }

bool QtTrayIcon::Show(MWindow* owner, int id, unsigned callback_message, const std::u16string& icon_path,
                      const std::u16string& tip) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  owner_ = owner;
  id_ = id;
  message_ = callback_message;
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    // Connected once, with the first icon; it reads owner_, id_ and message_ at click time, so a
    // later Show redirects clicks. Other activation reasons post nothing.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
      if (!owner_) return;
      unsigned mouse = 0;
      switch (r) {
        case QSystemTrayIcon::Trigger: mouse = wm::kLButtonDown; break;
        case QSystemTrayIcon::DoubleClick: mouse = wm::kLButtonDblClk; break;
        case QSystemTrayIcon::Context: mouse = wm::kRButtonUp; break;
        default: return;
      }
      owner_->PostWindowMessage(message_, WParam(id_), LParam(mouse));
    });
  }
  QIcon icon(theme::ToQString(icon_path));
  // An icon path that doesn't load gives a plain 32 by 32 square in the accent colour.
  if (icon.isNull()) {
    QPixmap dot(32, 32);
    dot.fill(theme::Accent());
    icon = QIcon(dot);
  }
  icon_->setIcon(icon);
  // The tip is cut to its first 127 UTF-16 units.
  icon_->setToolTip(theme::ToQString(tip.substr(0, 127)));
  icon_->show();
  return true;
}

void QtTrayIcon::SetTip(const std::u16string& tip) {
  if (icon_) icon_->setToolTip(theme::ToQString(tip.substr(0, 127)));
}

void QtTrayIcon::Remove() {
  // Only hides: the icon object and its connection stay for a later Show.
  if (icon_) icon_->hide();
}

bool QtTrayIcon::IsShown() const { return icon_ && icon_->isVisible(); }

}  // namespace rodent
