/*
 * Implements the UiBackend interface over Qt Widgets. Each toolkit window gets a WindowView, kept
 * in views_ under its MWindow's address: WindowCreated makes it, and WindowDestroyed removes it,
 * as does Qt when a parent view deletes it. Work that AfterFirstFrame receives before a window has
 * a view waits in after_first_frame_ until WindowCreated hands it to the new view. Popup menus,
 * tray icons, file dialogs and desktop notifications map toolkit requests onto Qt and the session
 * D-Bus; menus and tray clicks report back by posting window messages to the owning MWindow. An
 * application-wide event filter turns key presses and releases in toolkit windows into
 * RawKeyEvents.
 */
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStyleHints>

#include "ui/key_input.h"
#include "ui/mdialog.h"
#include "ui/qt/control_accessible.h"
#include "ui/qt/control_view.h"
#include "ui/qt/qt_tray.h"
#include "ui/qt/theme.h"
#include "ui/qt/window_view.h"

namespace rodent {

// The filter goes on qApp, so it sees key events of every widget before the widget does;
// registering with SetUiBackend lets toolkit code find this object through CurrentUiBackend.
QtBackend::QtBackend() {
  InstallControlAccessibility();
  SetUiBackend(this);
  qApp->installEventFilter(this);
}

QtBackend::~QtBackend() {
  qApp->removeEventFilter(this);
  // Child windows' views go with their parents' views: delete through guarded pointers.
  std::vector<QPointer<WindowView>> all;
  for (auto& [window, view] : views_) {
    view->Detach();
    all.emplace_back(view);
  }
  // views_ is emptied before anything is deleted, so the destroyed handlers installed in
  // WindowCreated find nothing left to erase.
  views_.clear();
  for (auto& view : all)
    if (view) delete view.data();
  // Unregisters only when still current, so another backend registered later stays registered.
  if (CurrentUiBackend() == this) SetUiBackend(nullptr);
}

WindowView* QtBackend::ViewOf(const MWindow& window) const {
  auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second;
}

ControlView* QtBackend::ViewOf(const MControl& control) const {
  // A control with no dialog has no window view to look in.
  if (!control.GetDialog()) return nullptr;
  WindowView* w = ViewOf(*control.GetDialog());
  return w ? w->ViewOf(&control) : nullptr;
}

void QtBackend::ProcessEvents() {
  // Waits at most 50 ms for events. The explicit DeferredDelete pass then runs deleteLater
  // requests, such as those from WindowDestroyed, so released views are gone when this returns.
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Unlike ViewOf it takes a possibly null window and returns a plain QWidget for use as a Qt
// parent; a null result makes the new widget top-level.
QWidget* QtBackend::WidgetOf(MWindow* window) const {
  if (!window) return nullptr;
  auto it = views_.find(window);
  return it == views_.end() ? nullptr : it->second;
}

void QtBackend::WindowCreated(MWindow& window) {
  // The parent's view must already exist to become the Qt parent of this one; otherwise the view
  // is top-level.
  auto* view = new WindowView(window, loop_, WidgetOf(window.GetParent()));
  views_[&window] = view;
  // A parent's view deletes its children's views with it: forget them then.
  const MWindow* key = &window;
  // The check on it->second keeps a newer view registered under the same MWindow address from
  // being erased when an older view dies later.
  connect(view, &QObject::destroyed, this, [this, key, view] {
    auto it = views_.find(key);
    if (it != views_.end() && it->second == view) views_.erase(it);
  });
  view->SyncAll();
  // Queued work is moved out and erased before being resubmitted, so each AfterFirstFrame call now
  // finds the view and passes the work to WhenFirstFrame instead of queuing it again.
  const auto waiting = after_first_frame_.find(&window);
  if (waiting != after_first_frame_.end()) {
    std::vector<std::function<void()>> work = std::move(waiting->second);
    after_first_frame_.erase(waiting);
    for (auto& then : work) AfterFirstFrame(window, std::move(then));
  }
}

void QtBackend::AfterFirstFrame(MWindow& window, std::function<void()> then) {
  WindowView* view = ViewOf(window);
  if (!view) {
    // No view yet: the work is kept under the window's address until WindowCreated runs for it.
    after_first_frame_[&window].push_back(std::move(then));
    return;
  }
  view->WhenFirstFrame(std::move(then));
}

void QtBackend::WindowDestroyed(MWindow& window) {
  // Work still waiting for this window's first frame is dropped.
  after_first_frame_.erase(&window);
  auto it = views_.find(&window);
  if (it == views_.end()) return;
  WindowView* view = it->second;
  // The entry is erased before the view dies, so its destroyed handler finds nothing; hide removes
  // it from the screen now, while the deletion waits for the event loop.
  views_.erase(it);
  view->Detach();
  view->hide();
  view->deleteLater();
}

void QtBackend::RunModal(MDialog& dialog) {
  // Nests an event loop until the dialog reports its modal run ended.
  loop_.RunUntil([&dialog] { return dialog.IsModalEnded(); });
}

void QtBackend::ShowMenu(const MenuSpec& spec) {
  auto* menu = new QMenu(WidgetOf(spec.parent));
  // The menu is parented to the owner's widget and deletes itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setWindowTitle(QStringLiteral("Menu Window"));
  menu->setFont(theme::Font(13));
  menu->setStyleSheet(QStringLiteral(
                          "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                          "QMenu::item { padding: 6px 22px; border-radius: 4px; }"
                          "QMenu::item:selected { background: %4; color: white; }"
                          "QMenu::item:disabled { color: %5; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
                          .arg(theme::Panel().name(), theme::Text().name(), theme::Border().name(),
                               theme::Accent().name(), theme::Disabled().name()));
  // spec.parent must not be null here. The guarded pointer lets a triggered action post nothing
  // once the owner's view is gone.
  QPointer<WindowView> parent_view = ViewOf(*spec.parent);
  for (const MenuItem& item : spec.items) {
    // An item with id 0 and no text is a separator.
    if (item.id == 0 && item.text.empty()) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(theme::ToQString(item.text));
    a->setEnabled(item.enabled);
    if (item.checked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    // Plain copies go into the lambda so it does not depend on spec after ShowMenu returns; the
    // posted message carries spec.value as wParam and the item id as lParam.
    const unsigned message = spec.message;
    const int value = spec.value;
    const int id = item.id;
    MWindow* parent = spec.parent;
    connect(a, &QAction::triggered, this, [parent_view, parent, message, value, id] {
      if (parent_view) parent->PostWindowMessage(message, WParam(value), id);
    });
  }
  // Kept as guarded pointers: CloseMenus closes only menus still alive, and WA_DeleteOnClose then
  // deletes them.
  menus_.push_back(menu);
  menu->popup(QPoint(spec.screen_point.x, spec.screen_point.y));
}

void QtBackend::CloseMenus() {
  for (auto& m : menus_)
    if (m) m->close();
  menus_.clear();
}

std::unique_ptr<TrayIcon> QtBackend::CreateTrayIcon() { return std::make_unique<QtTrayIcon>(); }

Point QtBackend::CursorPos() {
  const QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

int QtBackend::DoubleClickMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

Rect QtBackend::WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen a fixed 1920 by 1080 rectangle at the origin is reported.
  if (!screen) return Rect{0, 0, 1920, 1080};
  const QRect g = screen->availableGeometry();
  // Converts position and size to left, top, right, bottom: available geometry at (0, 32) of 1920
  // by 1048 gives Rect{0, 32, 1920, 1080}.
  return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtBackend::Notify(const std::u16string& title, const std::u16string& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus no notification is shown and no error is reported.
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("Notify"));
  // app name, replaces id, icon, summary, body, actions, hints, time-out (ms)
  call << QGuiApplication::applicationDisplayName() << 0u << QGuiApplication::desktopFileName()
       << theme::ToQString(title) << theme::ToQString(body) << QStringList() << QVariantMap() << 5000;
  bus.asyncCall(call);  // the answer is not waited for; no service means no notification
}

namespace {
// Builds a Qt filter string "name (pattern)", so name "Profiles" with pattern "*.json" gives
// "Profiles (*.json)"; a name that already holds a parenthesis is taken as complete.
QString FilterText(const FileFilter& f) {
  const QString name = theme::ToQString(f.name);
  const QString pattern = theme::ToQString(f.pattern);
  if (name.contains(QLatin1Char('('))) return name;
  return name + QStringLiteral(" (") + pattern + QLatin1Char(')');
}
}  // namespace

std::u16string QtBackend::OpenFile(MWindow* owner, const std::u16string& title, const FileFilter& filter) {
  const QString path = QFileDialog::getOpenFileName(WidgetOf(owner), theme::ToQString(title), QString(),
                                                    FilterText(filter));
  return theme::FromQString(path);
}

std::u16string QtBackend::SaveFile(MWindow* owner, const std::u16string& title, const FileFilter& filter,
                                   const std::u16string& suggested_name) {
  QString path = QFileDialog::getSaveFileName(WidgetOf(owner), theme::ToQString(title),
                                              theme::ToQString(suggested_name), FilterText(filter));
  // A cancelled dialog gives an empty string.
  if (path.isEmpty()) return {};
  const QString pattern = theme::ToQString(filter.pattern);
  // A chosen name without a suffix gets the pattern's extension: "mouse" with pattern "*.json"
  // becomes "mouse.json".
  if (QFileInfo(path).suffix().isEmpty() && pattern.startsWith(QStringLiteral("*.")))
    path += pattern.mid(1);
  return theme::FromQString(path);
}

int FallbackVkForQtKey(int k, quint32 native_code) {
  // X11 key codes (evdev + 8) of the right-hand modifiers.
  switch (native_code) {
    case 62: if (k == Qt::Key_Shift) return 0xA1; break;
    case 105: if (k == Qt::Key_Control) return 0xA3; break;
    case 108: if (k == Qt::Key_Alt || k == Qt::Key_AltGr) return 0xA5; break;
    case 134: if (k == Qt::Key_Meta || k == Qt::Key_Super_R) return 0x5C; break;
    default: break;
  }
  // Letters and digits map to their uppercase character codes, and F-keys run on consecutively, so
  // F5 gives 0x70 + 4 = 0x74.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Shift: return 0xA0;
    case Qt::Key_Control: return 0xA2;
    case Qt::Key_Alt: return 0xA4;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    // Any other key gives 0.
    default: return 0;
  }
}

bool QtBackend::eventFilter(QObject* watched, QEvent* e) {
  // Only key events pass this point; others go on untouched.
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return QObject::eventFilter(watched, e);
  auto* w = qobject_cast<QWidget*>(watched);
  // Only widgets whose top-level window is a WindowView count; keys in other windows, such as file
  // dialogs, are not turned into raw keys.
  if (!w || !dynamic_cast<WindowView*>(w->window())) return QObject::eventFilter(watched, e);
  auto* ke = static_cast<QKeyEvent*>(e);
  // A key event propagates to parents; deliver it once.
  const quint64 stamp = ke->timestamp();
  // A duplicate is the same timestamp, event type and scan code as the last delivery; a zero
  // timestamp can't tell events apart, so such events are always delivered.
  if (stamp == last_key_stamp_ && int(e->type()) == last_key_type_ && ke->nativeScanCode() == last_key_code_ &&
      stamp != 0)
    return QObject::eventFilter(watched, e);
  last_key_stamp_ = stamp;
  last_key_type_ = int(e->type());
  last_key_code_ = ke->nativeScanCode();
  RawKeyEvent raw;
  raw.native_code = ke->nativeScanCode();
  raw.keysym = ke->nativeVirtualKey();
  raw.released = e->type() == QEvent::KeyRelease;
  raw.autorepeat = ke->isAutoRepeat();
  // vk is filled here only when no key translator is installed.
  if (!CurrentKeyTranslator()) raw.vk = FallbackVkForQtKey(ke->key(), ke->nativeScanCode());
  DeliverRawKey(raw);
  // The filter never consumes the event, so Qt still delivers it to the widget.
  return QObject::eventFilter(watched, e);
}

}  // namespace rodent
