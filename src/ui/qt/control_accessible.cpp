/*
 * Exposes the toolkit's drawn controls and windows to Qt accessibility and keeps screen readers
 * told of their changes. Factory gives each ControlView a ControlAccessible and each WindowView a
 * WindowAccessible; both answer from the model behind the widget at each query rather than from
 * stored copies. AccessibleItemsOf is the one item model read by the ItemAccessible children, by
 * focus handling and by NotifyAccessibleChanges, so child indices agree among all three.
 * NotifyAccessibleChanges compares a fresh AccessibleSnapshot with the caller's last one and sends
 * only the differences through SendAccessibleEvent, which hands each event to the optional
 * observer before Qt. Factory is used only after InstallControlAccessibility has registered it.
 */
#include "ui/qt/control_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/texts.h"

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/mdialog.h"
#include "ui/qt/control_view.h"
#include "ui/qt/theme.h"
#include "ui/qt/window_view.h"

namespace rodent {
namespace {

// Controls whose title is their value, not their name.
bool ShowsAValue(const MControl& c) {
  // The first test of a control's name and value: a class listed here is named by a nearby label
  // rather than its title, and its Value text is filled. NotifyAccessibleChanges uses the same
  // rule, so a class added here changes both.
  return dynamic_cast<const MComboBox*>(&c) || dynamic_cast<const CListBase*>(&c) ||
         dynamic_cast<const EventList*>(&c) || dynamic_cast<const ButtonList*>(&c) ||
         dynamic_cast<const CSliderBase*>(&c) || dynamic_cast<const MEdit*>(&c) ||
         dynamic_cast<const DPIControl*>(&c) || dynamic_cast<const ReportRateSelector*>(&c);
}

// The static text on the same container that labels `c`: on its row and left
// of it (the nearest), else just above it.
QString LabelOf(const MControl& c) {
  const MDialog* dialog = c.GetDialog();
  // Without a dialog there are no sibling controls to search, so there is no label.
  if (!dialog) return {};
  const Rect r = c.GetClientRect();
  const MText* best = nullptr;
  long best_distance = std::numeric_limits<long>::max();
  for (MControl* other : dialog->AllControls()) {
    auto* text = dynamic_cast<const MText*>(other);
    // Candidates are visible MText siblings under the same parent control, never `c` itself.
    if (!text || other == &c || other->GetParentControl() != c.GetParentControl() || !other->IsVisible()) continue;
    if (text->GetTitle().empty()) continue;
    const Rect t = other->GetClientRect();
    const int middle = (t.top + t.bottom) / 2;
    long distance = std::numeric_limits<long>::max();
    // The row test: the text's vertical middle lies within `c`'s band and its right edge is at
    // most 4 px past `c`'s left edge. With `c` starting at x=100 and a text ending at x=90, the
    // distance is 10.
    if (middle >= r.top && middle < r.bottom && t.right <= r.left + 4) {
      distance = r.left - t.right;  // left of it on its row
    } else if (t.bottom <= r.top + 4 && r.top - t.bottom < 40 && t.left < r.right && t.right > r.left) {
      // The 1000 offset ranks any row label ahead of any label above. A row label 300 px away
      // (300) beats a text 12 px above (1012).
      distance = 1000 + (r.top - t.bottom);  // just above it
    }
    // A strict comparison, so on a tie the first text in AllControls order is kept.
    if (distance < best_distance) {
      best_distance = distance;
      best = text;
    }
  }
  return best ? theme::ToQString(best->GetTitle()) : QString();
}

// A language text with {0} and {1} filled in, or the English one when no
// language is loaded.
QString Lan(TextId id, const char* english, int first, int second) {
  // An empty language text falls back to `english`. QString::replace fills every {0} and then
  // every {1}, so "{0} of {1}" with 3 and 6 gives "3 of 6".
  const std::u16string t = LanText(id);
  QString s = t.empty() ? QString::fromUtf8(english) : theme::ToQString(t);
  return s.replace(QStringLiteral("{0}"), QString::number(first)).replace(QStringLiteral("{1}"), QString::number(second));
}

// A button of the mouse with its function: "Middle button: Middle click".
QString ButtonWithFunction(const std::u16string& name, const std::u16string& function) {
  // With no function the name stands alone, with no trailing colon.
  if (function.empty()) return theme::ToQString(name);
  return theme::ToQString(name) + QStringLiteral(": ") + theme::ToQString(function);
}

// Only MControlFont controls have a title here; every other control gives an empty string.
QString TitleOf(const MControl& c) {
  if (auto* f = dynamic_cast<const MControlFont*>(&c)) return theme::ToQString(f->GetTitle());
  return {};
}

// Checks run in order and the first match wins, so a DPISlider is tried before the general slider
// rule.
QString ValueOf(const MControl& c) {
  if (dynamic_cast<const DPISlider*>(&c)) {
    // The DPI slider sets the active stage: its value is that stage's DPI.
    if (const MDialog* dialog = c.GetDialog()) {
      // The first DPIControl in the dialog with a selection supplies the value. If there is none,
      // the slider falls through to the checks below.
      for (MControl* other : dialog->AllControls()) {
        auto* dpi = dynamic_cast<const DPIControl*>(other);
        if (dpi && dpi->GetSelectItem() >= 0) return QStringLiteral("%1 DPI").arg(dpi->GetDPIValue(dpi->GetSelectItem()));
      }
    }
  }
  // A slider's value is its raw progress number.
  if (auto* slider = dynamic_cast<const CSliderBase*>(&c)) return QString::number(slider->GetProgress());
  if (auto* list = dynamic_cast<const CListBase*>(&c); list && list->GetCurSel() >= 0) {
    return theme::ToQString(list->GetItemText(list->GetCurSel()));
  }
  if (auto* dpi = dynamic_cast<const DPIControl*>(&c); dpi && dpi->GetSelectItem() >= 0) {
    return QString::number(dpi->GetDPIValue(dpi->GetSelectItem()));
  }
  if (auto* rate = dynamic_cast<const ReportRateSelector*>(&c); rate && rate->GetSelectItem() >= 0) {
    return QString::number(rate->GetSelectItemValue());
  }
  if (auto* keys = dynamic_cast<const ButtonList*>(&c); keys && keys->GetItemCount() > 0) {
    // The chosen button (or the first) and its function.
    const auto items = keys->GetItems();
    // A selection of -1, or one past the end, is clamped onto the item range, so with nothing
    // chosen the first button is read.
    const size_t i = static_cast<size_t>(std::clamp(keys->GetSelectItem(), 0, int(items.size()) - 1));
    return ButtonWithFunction(items[i].name, items[i].desc);
  }
  if (auto* tab = dynamic_cast<const MTabCtrl*>(&c); tab && tab->GetSelectItem() >= 0) {
    const auto items = tab->GetItems();
    const size_t i = static_cast<size_t>(tab->GetSelectItem());
    // Guards against a selection past the item list, which gives an empty value.
    return i < items.size() ? theme::ToQString(items[i].text) : QString();
  }
  // Other controls fall back to their title, empty unless they are MControlFont.
  return TitleOf(c);
}

// A number-only edit is the spin box of RoleOf and offers the value interface.
bool IsNumberField(const MControl& c) {
  auto* edit = dynamic_cast<const MEdit*>(&c);
  return edit && edit->IsNumberOnly();
}

// The child index of the selected item, -1 when none.
int SelectedChild(const std::vector<AccessibleItem>& items) {
  // Only the first selected item counts.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].selected) return int(i);
  return -1;
}

// A combo box's items live in its closed drop-down: the selection moves, the
// focus stays on the box.
bool ItemsTakeFocus(const MControl& c) { return !dynamic_cast<const MComboBox*>(&c); }

// Set by SetAccessibleEventObserver. While it is non-null, events are built and sent even when Qt
// accessibility is inactive.
void (*g_observer)(QAccessibleEvent*) = nullptr;

// The gate on every event path: nothing is computed or sent while it is false.
bool Listening() { return g_observer || QAccessible::isActive(); }

// Takes a temporary event so a call site can build and send it in one expression;
// SendAccessibleEvent needs an lvalue.
void Send(QAccessibleEvent&& e) { SendAccessibleEvent(e); }

// One item of a list-like control; it reads the control's model each time.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // Keeps only the view and a child index; every query rereads AccessibleItemsOf, so an index past
  // a shrunken list reads as invalid or empty.
  ItemAccessible(ControlView* view, int child) : view_(view), child_(child) {}

  // Invalid once the view is gone or the control now has fewer items than `child_ + 1`.
  bool isValid() const override { return view_ && child_ < int(AccessibleItemsOf(*view_->control()).size()); }
  // Items are not QObjects; Qt reaches them only through their parent's child().
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  // The parent is the control's own interface, found through the installed factory.
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    const auto items = Items();
    if (child_ >= int(items.size())) return {};
    // The name is the one AccessibleItemsOf built, for example a button with its function.
    if (t == QAccessible::Name) return items[size_t(child_)].name;
    if (t == QAccessible::Description)
      return Lan(text::kItemPosition, "{0} of {1}", child_ + 1, int(items.size()));
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const auto items = Items();
    if (!view_ || child_ >= int(items.size())) return {};
    // ItemRect takes the control's own item index, which differs from the child index when hidden
    // tabs are skipped.
    const QRect r = view_->ItemRect(items[size_t(child_)].index);
    // An empty rectangle means the item is not drawn, and a null rect is returned. Otherwise view
    // coordinates become screen coordinates, as childAt expects.
    return r.isEmpty() ? QRect() : QRect(view_->mapToGlobal(r.topLeft()), r.size());
  }

  QAccessible::Role role() const override {
    const auto items = Items();
    return child_ < int(items.size()) ? items[size_t(child_)].role : QAccessible::ListItem;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    const auto items = Items();
    // A stale item reports only `invalid`, so readers drop it.
    if (!view_ || child_ >= int(items.size())) {
      s.invalid = true;
      return s;
    }
    const AccessibleItem& item = items[size_t(child_)];
    const MControl& c = *view_->control();
    s.selectable = true;
    s.selected = item.selected;
    // Radio items (DPI stages, report rates) show their selection as checked too.
    if (item.role == QAccessible::RadioButton) {
      s.checkable = true;
      s.checked = item.selected;
    }
    // Combo box items never take focus, and neither does anything in a view that cannot be
    // focused.
    const bool takes_focus = view_->focusPolicy() != Qt::NoFocus && ItemsTakeFocus(c);
    s.focusable = takes_focus;
    // Only the selected item of a focused view is focused, matching focusChild and
    // NotifyAccessibleFocus.
    s.focused = takes_focus && item.selected && view_->hasFocus();
    s.active = item.selected;
    // An item scrolled out of view, with an empty rect, is marked invisible.
    s.invisible = !view_->isVisible() || view_->ItemRect(item.index).isEmpty();
    // A disabled ancestor also disables the items, as IsEffectivelyEnabled covers.
    s.disabled = !c.IsEffectivelyEnabled();
    return s;
  }

  // Items offer only the action interface; there is no value interface for an item.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    // No action is listed while the control takes no input.
    if (!view_ || !view_->control()->AcceptsInput()) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    const auto items = Items();
    // Pressing selects by the control's own item index; a stale child does nothing.
    if (name == pressAction() && view_ && child_ < int(items.size())) view_->SelectItem(items[size_t(child_)].index);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::vector<AccessibleItem> Items() const {
    return view_ ? AccessibleItemsOf(*view_->control()) : std::vector<AccessibleItem>{};
  }

  // Becomes null once the ControlView is destroyed, and every method checks it before use.
  QPointer<ControlView> view_;
  // The position among the AccessibleItemsOf entries, fixed when the interface is made.
  int child_;
};

class ControlAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  // The role is fixed once, from the control's class, when Qt first asks for this widget.
  explicit ControlAccessible(ControlView* view) : QAccessibleWidget(view, RoleOf(*view->control())), view_(view) {}
  ~ControlAccessible() override {
    // After the application, the cache deletes what is left itself.
    if (!QCoreApplication::instance()) return;
    // Each id was registered by child(), so this interface deletes the item interfaces it made.
    for (QAccessible::Id id : item_ids_) QAccessible::deleteAccessibleInterface(id);
  }

  QString text(QAccessible::Text t) const override {
    const MControl& c = *view_->control();
    switch (t) {
      case QAccessible::Name:
        // The name follows the fallbacks of AccessibleNameOf: label, tooltip, title or value.
        return AccessibleNameOf(c);
      case QAccessible::Description:
        return theme::ToQString(c.GetTooltip());
      case QAccessible::Value:
        // Keep this rule in step with the snapshot's value in NotifyAccessibleChanges, or
        // value-change events will not match what is read.
        if (ShowsAValue(c) || dynamic_cast<const MTabCtrl*>(&c)) return ValueOf(c);
        return {};
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    // Starts from the widget's own state and adds the model's check and enabled states.
    QAccessible::State s = QAccessibleWidget::state();
    const MControl& c = *view_->control();
    if (auto* check = dynamic_cast<const CCheckButton*>(&c)) {
      s.checkable = true;
      s.checked = check->GetCheck();
    } else if (auto* radio = dynamic_cast<const CRadioButton*>(&c)) {
      s.checkable = true;
      s.checked = radio->GetCheck();
    }
    // A control disabled through its model is reported disabled even when the Qt widget itself is
    // enabled.
    if (!c.IsEffectivelyEnabled()) s.disabled = true;
    return s;
  }

  // Items first, then the widget's own children (an edit field's text field).
  int childCount() const override {
    // Item children take indices 0..n-1 and the widget's own children follow.
    return int(AccessibleItemsOf(*view_->control()).size()) + QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    const int items = int(AccessibleItemsOf(*view_->control()).size());
    if (index < 0) return nullptr;
    // Indices past the items map to the widget's children, shifted back by the item count.
    if (index >= items) return QAccessibleWidget::child(index - items);
    // Interfaces are made for every missing index up to `index`, so item_ids_[i] is always child
    // i. Asking first for child 2 registers children 0, 1 and 2. Ids are kept when items shrink;
    // the extra ones then report invalid.
    while (int(item_ids_.size()) <= index) {
      item_ids_.push_back(QAccessible::registerAccessibleInterface(new ItemAccessible(view_, int(item_ids_.size()))));
    }
    return QAccessible::accessibleInterface(item_ids_[size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (size_t i = 0; i < item_ids_.size(); ++i) {
      if (QAccessible::accessibleInterface(item_ids_[i]) == child) {
        // A cached item interface counts only while its index is still within the current item
        // count; otherwise it is no child (-1).
        return int(i) < int(AccessibleItemsOf(*view_->control()).size()) ? int(i) : -1;
      }
    }
    const int own = QAccessibleWidget::indexOfChild(child);
    // The widget's own children are shifted by the item count, mirroring child().
    return own < 0 ? -1 : own + int(AccessibleItemsOf(*view_->control()).size());
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const int count = int(AccessibleItemsOf(*view_->control()).size());
    // Items are tested first, which creates their interfaces; x and y are screen coordinates like
    // ItemAccessible::rect.
    for (int i = 0; i < count; ++i) {
      QAccessibleInterface* item = child(i);
      if (item && item->rect().contains(x, y)) return item;
    }
    return QAccessibleWidget::childAt(x, y);
  }
  QAccessibleInterface* focusChild() const override {
    // The selected item holds the focus only when the view has it and the control is not a combo
    // box.
    if (view_->hasFocus() && ItemsTakeFocus(*view_->control())) {
      const int sel = SelectedChild(AccessibleItemsOf(*view_->control()));
      if (sel >= 0) return child(sel);
    }
    return QAccessibleWidget::focusChild();
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    const MControl& c = *view_->control();
    // Only sliders and number-only edits offer a value to read and set, matching the Slider and
    // SpinBox roles.
    if (t == QAccessible::ValueInterface && (dynamic_cast<const CSliderBase*>(&c) || IsNumberField(c)))
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // The value interface: a slider's position, a number field's number.
  // Setting it does what the user's drag or typing does, so the page's
  // handler stores and sends it.
  QVariant currentValue() const override {
    const MControl& c = *view_->control();
    if (auto* slider = dynamic_cast<const CSliderBase*>(&c)) return slider->GetProgress();
    // An edit's text is parsed as an int; text that is not a number reads as 0.
    if (auto* edit = dynamic_cast<const MEdit*>(&c)) return theme::ToQString(edit->GetTitle()).toInt();
    return {};
  }
  void setCurrentValue(const QVariant& value) override {
    MControl& c = *view_->control();
    // Nothing changes while the control takes no input or is disabled.
    if (!c.AcceptsInput() || !c.IsEffectivelyEnabled()) return;
    if (auto* slider = dynamic_cast<CSliderBase*>(&c)) {
      // The requested value is clamped to the slider's range: 150 on a 0–100 slider drags to 100.
      const int pos = std::clamp(value.toInt(), slider->GetMinProgress(), slider->GetMaxProgress());
      slider->UserDragTo(pos);
      slider->UserRelease();
    } else if (auto* edit = dynamic_cast<MEdit*>(&c); edit && !edit->IsReadOnly()) {
      // Read-only edits are skipped. The number is typed in as text and Enter is pressed, the same
      // order a user follows.
      edit->UserSetText(theme::FromQString(QString::number(value.toLongLong())));
      edit->UserPressEnter();
    }
  }
  QVariant maximumValue() const override {
    const MControl& c = *view_->control();
    if (auto* slider = dynamic_cast<const CSliderBase*>(&c)) return slider->GetMaxProgress();
    if (auto* edit = dynamic_cast<const MEdit*>(&c)) {
      // As many nines as the field takes digits.
      const int digits = std::clamp(edit->GetLimitText(), 0, 9);
      return digits > 0 ? int(std::pow(10, digits) - 1) : std::numeric_limits<int>::max();
    }
    return {};
  }
  QVariant minimumValue() const override {
    const MControl& c = *view_->control();
    if (auto* slider = dynamic_cast<const CSliderBase*>(&c)) return slider->GetMinProgress();
    // Number fields start at 0.
    return 0;
  }
  QVariant minimumStepSize() const override { return 1; }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    const MControl& c = *view_->control();
    // Sliders are driven through the value interface, so only other input-taking controls get a
    // press action, listed first.
    if (c.AcceptsInput() && !dynamic_cast<const CSliderBase*>(&c)) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    // Press and toggle both do what activating the view does.
    if (name == pressAction() || name == toggleAction()) {
      view_->Activate();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  // The first match wins: a number-only edit is a SpinBox before the plain-edit test can make it
  // EditableText. Unmatched controls become Client.
  static QAccessible::Role RoleOf(const MControl& c) {
    if (dynamic_cast<const CCheckButton*>(&c)) return QAccessible::CheckBox;
    if (dynamic_cast<const CRadioButton*>(&c)) return QAccessible::RadioButton;
    if (dynamic_cast<const MComboBox*>(&c)) return QAccessible::ComboBox;
    if (IsNumberField(c)) return QAccessible::SpinBox;
    if (dynamic_cast<const MEdit*>(&c)) return QAccessible::EditableText;
    if (dynamic_cast<const CSliderBase*>(&c)) return QAccessible::Slider;
    if (dynamic_cast<const MTabCtrl*>(&c)) return QAccessible::PageTabList;
    if (dynamic_cast<const MTabLayout*>(&c)) return QAccessible::Pane;
    if (dynamic_cast<const CListBase*>(&c) || dynamic_cast<const EventList*>(&c) ||
        dynamic_cast<const ButtonList*>(&c) || dynamic_cast<const DeviceCardList*>(&c) ||
        dynamic_cast<const DPIControl*>(&c) || dynamic_cast<const ReportRateSelector*>(&c)) {
      return QAccessible::List;
    }
    if (dynamic_cast<const MText*>(&c) || dynamic_cast<const ConnectionStatus*>(&c)) return QAccessible::StaticText;
    if (dynamic_cast<const BatteryCtrl*>(&c) || dynamic_cast<const MProgress*>(&c)) return QAccessible::ProgressBar;
    if (dynamic_cast<const MPicture*>(&c) || dynamic_cast<const MousePicture*>(&c)) return QAccessible::Graphic;
    if (dynamic_cast<const MButton*>(&c) || dynamic_cast<const CColorButton*>(&c)) return QAccessible::Button;
    return QAccessible::Client;
  }

  ControlView* view_;
  mutable std::vector<QAccessible::Id> item_ids_;  // child interfaces, made when first asked for
};

// A toolkit window; a notice or message box is an alert named by its texts.
class WindowAccessible final : public QAccessibleWidget {
 public:
  explicit WindowAccessible(WindowView* view) : QAccessibleWidget(view, QAccessible::Window), view_(view) {}

  QAccessible::Role role() const override {
    // Decided at each query from the window's current title.
    return IsAlertWindow(view_->window()) ? QAccessible::AlertMessage : QAccessible::Window;
  }
  QString text(QAccessible::Text t) const override {
    // An alert is named by its visible texts, trimmed, blank ones dropped and joined by spaces in
    // AllControls order. A window that is not an MDialog gets an empty name.
    if (t == QAccessible::Name && IsAlertWindow(view_->window())) {
      QStringList texts;
      if (auto* dialog = dynamic_cast<MDialog*>(&view_->window())) {
        for (MControl* c : dialog->AllControls()) {
          auto* label = dynamic_cast<MText*>(c);
          if (!label || !c->IsShown()) continue;
          const QString text = theme::ToQString(label->GetTitle()).trimmed();
          if (!text.isEmpty()) texts << text;
        }
      }
      return texts.join(QLatin1Char(' '));
    }
    return QAccessibleWidget::text(t);
  }

 private:
  WindowView* view_;
};

// The class name is ignored and the object's type decides. Null leaves other objects to Qt's other
// factories and defaults.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ControlView*>(object)) return new ControlAccessible(view);
  if (auto* window = dynamic_cast<WindowView*>(object)) return new WindowAccessible(window);
  return nullptr;
}

}  // namespace

QString AccessibleNameOf(const MControl& c) {
  QString name;
  if (ShowsAValue(c)) {
    // A value-showing control is named by its label first, then its tooltip, then an edit's hint.
    name = LabelOf(c);
    if (name.isEmpty()) name = theme::ToQString(c.GetTooltip());
    if (auto* edit = dynamic_cast<const MEdit*>(&c); edit && name.isEmpty()) name = theme::ToQString(edit->GetHint());
    // Only a non-edit falls back to its value, so an unlabelled edit may stay unnamed.
    if (name.isEmpty() && !dynamic_cast<const MEdit*>(&c)) name = ValueOf(c);  // the chosen item, at least
    return name;
  }
  // Other controls use their title, which is empty unless they are MControlFont, and then their
  // tooltip.
  name = TitleOf(c).trimmed();
  if (name.isEmpty()) name = theme::ToQString(c.GetTooltip());
  // A page or a picture is named by itself or not at all.
  if (dynamic_cast<const MTabLayout*>(&c) || dynamic_cast<const MPicture*>(&c)) return name;
  if (auto* cards = dynamic_cast<const DeviceCardList*>(&c); cards && name.isEmpty()) {
    DeviceCardList::Device d;
    // An unnamed device card list is named after its selected device when that device can be read.
    if (cards->GetSelectIndex() >= 0 && cards->GetDevice(cards->GetSelectDevice(), &d)) name = theme::ToQString(d.name);
  }
  if (name.isEmpty()) name = LabelOf(c);
  if (name.isEmpty()) name = ValueOf(c);  // the tab column: the chosen tab
  return name;
}

void InstallControlAccessibility() {
  // Makes repeated calls do nothing, so the factory is installed once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

std::vector<AccessibleItem> AccessibleItemsOf(const MControl& c) {
  std::vector<AccessibleItem> out;
  auto add = [&out](QAccessible::Role role, QString name, int index, bool selected) {
    out.push_back(AccessibleItem{role, std::move(name), index, selected});
  };
  // The first matching branch decides, and controls of no listed class have no items.
  if (auto* tab = dynamic_cast<const MTabCtrl*>(&c)) {
    const auto items = tab->GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
      // Hidden tabs are skipped: for tabs A, hidden B and C, child 0 is A (index 0) and child 1 is
      // C (index 2).
      if (items[i].visible) add(QAccessible::PageTab, theme::ToQString(items[i].text), int(i), int(i) == tab->GetSelectItem());
    }
  } else if (auto* combo = dynamic_cast<const MComboBox*>(&c)) {
    const auto items = combo->GetItems();
    for (size_t i = 0; i < items.size(); ++i)
      add(QAccessible::ListItem, theme::ToQString(items[i].text), int(i), int(i) == combo->GetCurSel());
  } else if (auto* list = dynamic_cast<const CListBase*>(&c)) {
    const auto items = list->GetItems();
    for (size_t i = 0; i < items.size(); ++i)
      add(QAccessible::ListItem, theme::ToQString(items[i].text), int(i), int(i) == list->GetCurSel());
  } else if (auto* rec = dynamic_cast<const EventList*>(&c)) {
    const auto items = rec->GetRecordItems();
    for (size_t i = 0; i < items.size(); ++i)
      add(QAccessible::ListItem, theme::ToQString(items[i].text), int(i), int(i) == rec->GetSelectEvent());
  } else if (auto* keys = dynamic_cast<const ButtonList*>(&c)) {
    const auto items = keys->GetItems();
    for (size_t i = 0; i < items.size(); ++i)
      add(QAccessible::ListItem, ButtonWithFunction(items[i].name, items[i].desc), int(i), int(i) == keys->GetSelectItem());
  } else if (auto* mouse = dynamic_cast<const MousePicture*>(&c)) {
    // Each label with the function the button list beside it shows.
    const ButtonList* keys_beside = nullptr;
    // The first ButtonList in the dialog supplies each button's function, found by the picture
    // item's key value; without one, names stand alone.
    if (const MDialog* dialog = c.GetDialog()) {
      for (MControl* other : dialog->AllControls())
        if ((keys_beside = dynamic_cast<const ButtonList*>(other))) break;
    }
    const auto items = mouse->GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
      const std::u16string function = keys_beside ? keys_beside->GetItemKeyDesc(items[i].key_value) : std::u16string();
      add(QAccessible::ListItem, ButtonWithFunction(items[i].name, function), int(i), int(i) == mouse->GetSelectItem());
    }
  } else if (auto* dpi = dynamic_cast<const DPIControl*>(&c)) {
    const auto stages = dpi->GetStages();
    for (size_t i = 0; i < stages.size(); ++i) {
      const bool active = int(i) == dpi->GetSelectItem();
      // Stages are shown 1-based: the second stage at 800 DPI, while active, reads "Stage 2, 800
      // DPI, active".
      const int stage = int(i) + 1, value = stages[i].dpi;
      add(QAccessible::RadioButton,
          active ? Lan(text::kDpiStageItemActive, "Stage {0}, {1} DPI, active", stage, value)
                 : Lan(text::kDpiStageItem, "Stage {0}, {1} DPI", stage, value),
          int(i), active);
    }
  } else if (auto* rate = dynamic_cast<const ReportRateSelector*>(&c)) {
    const auto items = rate->GetItems();
    for (size_t i = 0; i < items.size(); ++i)
      add(QAccessible::RadioButton, theme::ToQString(items[i].text), int(i), int(i) == rate->GetSelectItem());
  } else if (auto* cards = dynamic_cast<const DeviceCardList*>(&c)) {
    const auto devices = cards->GetDevices();
    for (size_t i = 0; i < devices.size(); ++i)
      add(QAccessible::ListItem, theme::ToQString(devices[i].name), int(i), int(i) == cards->GetSelectIndex());
  }
  return out;
}

void NotifyAccessibleChanges(ControlView* view, AccessibleSnapshot* last) {
  if (!Listening()) {
    // Forgetting the state makes the first sync after listening starts only record, with no flood
    // of events.
    last->known = false;
    return;
  }
  const MControl& c = *view->control();
  AccessibleSnapshot now;
  now.known = true;
  now.name = AccessibleNameOf(c);
  // The same rule as ControlAccessible::text for Value.
  now.value = ShowsAValue(c) || dynamic_cast<const MTabCtrl*>(&c) ? ValueOf(c) : QString();
  if (auto* check = dynamic_cast<const CCheckButton*>(&c)) now.checked = check->GetCheck();
  if (auto* radio = dynamic_cast<const CRadioButton*>(&c)) now.checked = radio->GetCheck();
  const auto items = AccessibleItemsOf(c);
  for (const AccessibleItem& item : items) now.items << item.name;
  now.selected = SelectedChild(items);
  // The new state is stored before the visibility check, so changes made while hidden are absorbed
  // without events.
  const AccessibleSnapshot before = *last;
  *last = now;
  // Nothing is told about a control nobody can see, nor the first time.
  if (!before.known || !view->isVisible()) return;

  // A name change of the control itself has no child set.
  if (now.name != before.name) Send(QAccessibleEvent(view, QAccessible::NameChanged));
  if (now.checked != before.checked) {
    QAccessible::State changed;
    changed.checked = true;
    // The state change names only the checked flag; readers read the new state from the interface.
    Send(QAccessibleStateChangeEvent(view, changed));
  }
  if (now.value != before.value) {
    // A value to read (sliders, number fields) or a combo box's chosen item;
    // a list's new value is told by its items.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    // Sliders and number fields send their current value. A combo box sends its chosen text, and
    // other lists send their change through item events below.
    QAccessibleValueInterface* value = iface ? iface->valueInterface() : nullptr;
    if (value) Send(QAccessibleValueChangeEvent(view, value->currentValue()));
    else if (dynamic_cast<const MComboBox*>(&c)) Send(QAccessibleValueChangeEvent(view, now.value));
  }
  // A changed count is told as a reorder; added or removed items get no events of their own.
  if (now.items.size() != before.items.size()) Send(QAccessibleEvent(view, QAccessible::ObjectReorder));
  auto item_event = [view](QAccessibleEvent&& e, int child) {
    e.setChild(child);
    SendAccessibleEvent(e);
  };
  // Only the indices present in both snapshots are compared, name by name.
  for (int i = 0; i < std::min(now.items.size(), before.items.size()); ++i) {
    if (now.items[i] != before.items[i]) item_event(QAccessibleEvent(view, QAccessible::NameChanged), i);
  }
  if (now.selected != before.selected) {
    // Whether the new item is a radio item decides whether the change also covers `checked`.
    const bool radio = now.selected >= 0 && items[size_t(now.selected)].role == QAccessible::RadioButton;
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = radio;
    // The old item is told of its loss only if it is still within the current item list.
    if (before.selected >= 0 && before.selected < int(items.size())) {
      item_event(QAccessibleStateChangeEvent(view, changed), before.selected);
      item_event(QAccessibleEvent(view, QAccessible::SelectionRemove), before.selected);
    }
    if (now.selected >= 0) {
      item_event(QAccessibleStateChangeEvent(view, changed), now.selected);
      item_event(QAccessibleEvent(view, QAccessible::Selection), now.selected);
      // The newly selected item also takes the focus when the focused view's items can hold it, as
      // in ItemAccessible::state.
      if (view->hasFocus() && ItemsTakeFocus(c)) item_event(QAccessibleEvent(view, QAccessible::Focus), now.selected);
    }
  }
}

void NotifyAccessibleFocus(ControlView* view) {
  // Combo boxes keep the focus on the box, and a control with nothing selected gets no item focus
  // event.
  if (!Listening() || !ItemsTakeFocus(*view->control())) return;
  const int sel = SelectedChild(AccessibleItemsOf(*view->control()));
  if (sel < 0) return;
  QAccessibleEvent e(view, QAccessible::Focus);
  e.setChild(sel);
  SendAccessibleEvent(e);
}

void SetAccessibleEventObserver(void (*observer)(QAccessibleEvent*)) { g_observer = observer; }

void SendAccessibleEvent(QAccessibleEvent& event) {
  // The observer sees each event before Qt does.
  if (g_observer) g_observer(&event);
  QAccessible::updateAccessibility(&event);
}

bool AccessibleEventsWanted() { return Listening(); }

bool IsAlertWindow(const MWindow& window) {
  const std::u16string title = window.GetTitle();
  // Alerts are recognised only by an exact match of the window title with one of these three
  // names.
  return title == u"MessageBox" || title == u"DPIMsgDlg" || title == u"UpdateTipDlg";
}

}  // namespace rodent
