#include "ui/qt/control_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/mdialog.h"
#include "ui/qt/control_view.h"
#include "ui/qt/theme.h"

namespace rodent {
namespace {

// Controls whose title is their value, not their name.
bool ShowsAValue(const MControl& c) {
  return dynamic_cast<const MComboBox*>(&c) || dynamic_cast<const CListBase*>(&c) ||
         dynamic_cast<const EventList*>(&c) || dynamic_cast<const ButtonList*>(&c) ||
         dynamic_cast<const CSliderBase*>(&c) || dynamic_cast<const MEdit*>(&c) ||
         dynamic_cast<const DPIControl*>(&c) || dynamic_cast<const ReportRateSelector*>(&c);
}

// The static text on the same container that labels `c`: on its row and left
// of it (the nearest), else just above it.
QString LabelOf(const MControl& c) {
  const MDialog* dialog = c.GetDialog();
  if (!dialog) return {};
  const Rect r = c.GetClientRect();
  const MText* best = nullptr;
  long best_distance = std::numeric_limits<long>::max();
  for (MControl* other : dialog->AllControls()) {
    auto* text = dynamic_cast<const MText*>(other);
    if (!text || other == &c || other->GetParentControl() != c.GetParentControl() || !other->IsVisible()) continue;
    if (text->GetTitle().empty()) continue;
    const Rect t = other->GetClientRect();
    const int middle = (t.top + t.bottom) / 2;
    long distance = std::numeric_limits<long>::max();
    if (middle >= r.top && middle < r.bottom && t.right <= r.left + 4) {
      distance = r.left - t.right;  // left of it on its row
    } else if (t.bottom <= r.top + 4 && r.top - t.bottom < 40 && t.left < r.right && t.right > r.left) {
      distance = 1000 + (r.top - t.bottom);  // just above it
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = text;
    }
  }
  return best ? theme::ToQString(best->GetTitle()) : QString();
}

QString TitleOf(const MControl& c) {
  if (auto* f = dynamic_cast<const MControlFont*>(&c)) return theme::ToQString(f->GetTitle());
  return {};
}

QString ValueOf(const MControl& c) {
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
    const size_t i = static_cast<size_t>(std::clamp(keys->GetSelectItem(), 0, int(items.size()) - 1));
    return theme::ToQString(items[i].name) + QStringLiteral(": ") + theme::ToQString(items[i].desc);
  }
  if (auto* tab = dynamic_cast<const MTabCtrl*>(&c); tab && tab->GetSelectItem() >= 0) {
    const auto items = tab->GetItems();
    const size_t i = static_cast<size_t>(tab->GetSelectItem());
    return i < items.size() ? theme::ToQString(items[i].text) : QString();
  }
  return TitleOf(c);
}

class ControlAccessible final : public QAccessibleWidget {
 public:
  explicit ControlAccessible(ControlView* view) : QAccessibleWidget(view, RoleOf(*view->control())), view_(view) {}

  QString text(QAccessible::Text t) const override {
    const MControl& c = *view_->control();
    switch (t) {
      case QAccessible::Name:
        return AccessibleNameOf(c);
      case QAccessible::Description:
        return theme::ToQString(c.GetTooltip());
      case QAccessible::Value:
        if (ShowsAValue(c) || dynamic_cast<const MTabCtrl*>(&c)) return ValueOf(c);
        return {};
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const MControl& c = *view_->control();
    if (auto* check = dynamic_cast<const CCheckButton*>(&c)) {
      s.checkable = true;
      s.checked = check->GetCheck();
    } else if (auto* radio = dynamic_cast<const CRadioButton*>(&c)) {
      s.checkable = true;
      s.checked = radio->GetCheck();
    }
    if (!c.IsEffectivelyEnabled()) s.disabled = true;
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    const MControl& c = *view_->control();
    if (c.AcceptsInput() && !dynamic_cast<const CSliderBase*>(&c)) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name == pressAction() || name == toggleAction()) {
      view_->Activate();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  static QAccessible::Role RoleOf(const MControl& c) {
    if (dynamic_cast<const CCheckButton*>(&c)) return QAccessible::CheckBox;
    if (dynamic_cast<const CRadioButton*>(&c)) return QAccessible::RadioButton;
    if (dynamic_cast<const MComboBox*>(&c)) return QAccessible::ComboBox;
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
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ControlView*>(object)) return new ControlAccessible(view);
  return nullptr;
}

}  // namespace

QString AccessibleNameOf(const MControl& c) {
  QString name;
  if (ShowsAValue(c)) {
    name = LabelOf(c);
    if (name.isEmpty()) name = theme::ToQString(c.GetTooltip());
    if (auto* edit = dynamic_cast<const MEdit*>(&c); edit && name.isEmpty()) name = theme::ToQString(edit->GetHint());
    if (name.isEmpty() && !dynamic_cast<const MEdit*>(&c)) name = ValueOf(c);  // the chosen item, at least
    return name;
  }
  name = TitleOf(c).trimmed();
  if (name.isEmpty()) name = theme::ToQString(c.GetTooltip());
  // A page or a picture is named by itself or not at all.
  if (dynamic_cast<const MTabLayout*>(&c) || dynamic_cast<const MPicture*>(&c)) return name;
  if (auto* cards = dynamic_cast<const DeviceCardList*>(&c); cards && name.isEmpty()) {
    DeviceCardList::Device d;
    if (cards->GetSelectIndex() >= 0 && cards->GetDevice(cards->GetSelectDevice(), &d)) name = theme::ToQString(d.name);
  }
  if (name.isEmpty()) name = LabelOf(c);
  if (name.isEmpty()) name = ValueOf(c);  // the tab column: the chosen tab
  return name;
}

void InstallControlAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

}  // namespace rodent
