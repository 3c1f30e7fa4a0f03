/*
 * Shows one model control (MControl) as a Qt widget and turns Qt input into the model's User*
 * calls. Sync pulls geometry, visibility, focus policy, tooltip and edit text from the model, then
 * repaints; paintEvent passes the model and the view's hover, press and scroll state to
 * PaintControl. The model works in logical client units and the widget in scaled pixels: Logical
 * divides by Scale(), ScaledRect multiplies. Edit controls get a lasting child text field (line_),
 * made when first shown. Lists, records and DPI cells get a short-lived in-place editor (editor_),
 * opened on double-click and committed when editing finishes. HitIndex and ItemRect take item
 * geometry from the layout helpers.
 */
#include "ui/qt/control_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/mdialog.h"
#include "ui/qt/control_layout.h"
#include "ui/qt/control_painter.h"
#include "ui/qt/theme.h"

namespace rodent {
namespace {

// Keeps the rectangle's origin and takes its size from Width and Height.
QRect ToQRect(Rect r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Scales the edges, not the size, so rectangles that touch still touch. At scale 1.5, a rect with
// left 1 and width 1 becomes left lround(1.5)=2 and right lround(3)=3. A neighbour starting at 2
// also starts at lround(3)=3, so no gap opens between them.
QRect ScaledRect(QRect r, double scale) {
  if (scale == 1.0) return r;
  const int left = int(std::lround(r.left() * scale)), top = int(std::lround(r.top() * scale));
  const int right = int(std::lround((r.left() + r.width()) * scale));
  const int bottom = int(std::lround((r.top() + r.height()) * scale));
  return QRect(left, top, right - left, bottom - top);
}

// Shared by the edit field and the in-place editor. `focused` only swaps the border to the accent
// colour; Sync compares the whole string before setting it.
QString EditStyle(bool focused) {
  return QStringLiteral(
             "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 0 8px;"
             " selection-background-color: %4; }"
             "QLineEdit:disabled { color: %5; background: %6; }")
      .arg(theme::Panel().name(), theme::Text().name(), focused ? theme::Accent().name() : theme::Border().name(),
           theme::Accent().name(), theme::Disabled().name(), theme::PanelPressed().name());
}

// Projects p onto line ab and clamps t to [0,1] so the nearest point stays on the segment; a
// zero-length segment measures from a. With a=(0,0), b=(10,0) and p=(15,3): t=1.5 clamps to 1,
// q=(10,0), and the distance is hypot(5,3)≈5.83.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double len2 = d.x() * d.x() + d.y() * d.y();
  double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF q = a + t * d;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

}  // namespace

// Mouse tracking makes mouseMoveEvent fire with no button held, which keeps hover_index_ current.
// Sync replaces this initial focus policy.
ControlView::ControlView(MControl* control, QWidget* parent) : QWidget(parent), control_(control) {
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

// Returns the existing field, or null for controls that are not MEdit. Otherwise it makes the
// field once; Sync calls it only while the control is shown.
QLineEdit* ControlView::EditField() {
  auto* edit = dynamic_cast<MEdit*>(control_);
  if (line_ || !edit) return line_;
  line_ = new QLineEdit(this);
  // Right after its control in the Tab order, whenever it is made.
  QWidget::setTabOrder(this, line_);
  line_->setFrame(false);
  // Focus events of the field go to eventFilter, which reports them to the model.
  line_->installEventFilter(this);
  line_->setStyleSheet(EditStyle(false));
  line_->show();
  // The model may change typed text, so the field is reset to the model's title whenever the two
  // differ. A programmatic setText does not emit textEdited, so this does not loop.
  connect(line_, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
    edit->UserSetText(theme::FromQString(text));
    const QString model = theme::ToQString(edit->GetTitle());
    if (model != line_->text()) line_->setText(model);
  });
  connect(line_, &QLineEdit::returnPressed, this, [edit] { edit->UserPressEnter(); });
  return line_;
}

ControlView::~ControlView() = default;

// Falls back to 1.0 when the control has no dialog.
double ControlView::Scale() const {
  const MDialog* dialog = control_->GetDialog();
  return dialog ? dialog->GetViewScale() : 1.0;
}

// Client size with origin (0,0); painting and every hit test use these unscaled units.
QRect ControlView::LogicalRect() const {
  const Rect r = control_->GetClientRect();
  return QRect(0, 0, r.Width(), r.Height());
}

// Widget pixels to logical units, floored. At scale 1.5, x=14.9 gives 9.93 and then 9.
QPoint ControlView::Logical(QPointF p) const {
  const double s = Scale();
  return QPoint(int(std::floor(p.x() / s)), int(std::floor(p.y() / s)));
}

// Static views let mouse events through (see Sync) and never take keyboard focus.
bool ControlView::IsStatic() const {
  if (control_->IsArea()) return true;
  return dynamic_cast<MText*>(control_) || dynamic_cast<MPicture*>(control_) || dynamic_cast<CArea*>(control_) ||
         dynamic_cast<MProgress*>(control_) || dynamic_cast<ConnectionStatus*>(control_) ||
         dynamic_cast<BatteryCtrl*>(control_) || dynamic_cast<MTabLayout*>(control_);
}

void ControlView::Sync() {
  const double scale = Scale();
  // Geometry is set first so line_->setGeometry(rect()) below uses the new size.
  setGeometry(ScaledRect(ToQRect(control_->GetClientRect()), scale));
  const bool shown = control_->IsShown();
  // Makes the field before the focus policy is chosen, so the line_ test below already sees it.
  if (shown) EditField();
  if (shown != isVisible()) setVisible(shown);
  setAttribute(Qt::WA_TransparentForMouseEvents, IsStatic());
  // Tab and Shift+Tab reach every control that takes input, in the order the
  // controls were made; an edit field's focus is its text field's.
  const bool takes_keys = !IsStatic() && control_->AcceptsInput() && !dynamic_cast<MousePicture*>(control_);
  // When a text field exists, the view itself never takes focus, so Tab goes to the field instead.
  setFocusPolicy(line_ || !takes_keys ? Qt::NoFocus : Qt::StrongFocus);
  if (line_) line_->setFocusPolicy(takes_keys ? Qt::StrongFocus : Qt::NoFocus);
  if (!takes_keys && hasFocus()) clearFocus();
  setToolTip(theme::ToQString(control_->GetTooltip()));
  // A help button's help text replaces the generic tooltip.
  if (auto* help = dynamic_cast<CHelpButton*>(control_)) setToolTip(theme::ToQString(help->HelpText()));
  if (auto* edit = dynamic_cast<MEdit*>(control_); edit && line_) {
    line_->setGeometry(rect());
    const QString text = theme::ToQString(edit->GetTitle());
    if (line_->text() != text) line_->setText(text);
    line_->setReadOnly(edit->IsReadOnly());
    line_->setPlaceholderText(theme::ToQString(edit->GetHint()));
    // With no positive limit from the model, the field uses 32767, which is QLineEdit's own
    // default.
    line_->setMaxLength(edit->GetLimitText() > 0 ? edit->GetLimitText() : 32767);
    if (edit->IsNumberOnly() && !line_->validator())
      line_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), line_));
    line_->setEnabled(control_->IsEffectivelyEnabled());
    // Font size 13 is used when the model gives 0 or less. A pixel size is scaled and rounded to
    // at least 1; a point size is multiplied.
    QFont font = theme::Font(edit->GetFontSize() > 0 ? edit->GetFontSize() : 13, edit->IsFontBold(),
                             edit->GetFontName());
    if (scale != 1.0 && font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    if (scale != 1.0 && font.pixelSize() <= 0 && font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
    line_->setFont(font);
    int a = Qt::AlignVCenter;
    // Only the model's centre bit is read; any other alignment shows left-aligned.
    a |= (edit->GetAlign() & align::kCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    line_->setAlignment(Qt::Alignment(a));
    const bool focused = control_->HasFocus();
    if (const QString style = EditStyle(focused); line_->styleSheet() != style) line_->setStyleSheet(style);
    // Model focus is mirrored onto the field only once the window is visible. eventFilter keeps
    // this non-user focus because the model already has focus.
    if (focused && !line_->hasFocus() && shown && window()->isVisible()) line_->setFocus(Qt::OtherFocusReason);
    if (!focused && line_->hasFocus()) line_->clearFocus();
  }
  // The program fills the record list's in-place editor (key capture).
  if (auto* rec = dynamic_cast<EventList*>(control_); rec && editor_ && editor_->isReadOnly()) {
    // The editor is read-only only when opened for an EventList row, so this is where the model's
    // captured key text reaches it.
    const QString text = theme::ToQString(rec->GetEditText());
    if (editor_->text() != text) editor_->setText(text);
  }
  update();
  NotifyAccessibleChanges(this, &accessible_);
}

// Row heights by list kind; HitIndex, ItemRect, wheel scrolling and row editors all step by this
// value.
int ControlView::RowHeight() const {
  if (dynamic_cast<EventList*>(control_)) return layout::RowHeight("records");
  if (dynamic_cast<ButtonList*>(control_)) return layout::RowHeight("keys");
  return layout::RowHeight("list");
}

// Zero for controls without rows, which wheelEvent then ignores.
int ControlView::ItemCount() const {
  if (auto* l = dynamic_cast<CListBase*>(control_)) return l->GetCount();
  if (auto* r = dynamic_cast<EventList*>(control_)) return r->GetItemCount();
  if (auto* k = dynamic_cast<ButtonList*>(control_)) return k->GetItemCount();
  return 0;
}

// Maps a logical point to an item index, or -1. Row lists test inside the rectangle inset 4 units
// on each side and account for scroll_; tabs and cells use the whole rectangle.
int ControlView::HitIndex(QPoint p) const {
  const QRect all = LogicalRect();
  const QRect area = all.adjusted(4, 4, -4, -4);
  if (auto* tab = dynamic_cast<MTabCtrl*>(control_)) {
    const auto rects = layout::TabItems(*tab, all);
    for (size_t i = 0; i < rects.size(); ++i)
      if (rects[i].contains(p)) return int(i);
    return -1;
  }
  if (dynamic_cast<CListBase*>(control_) || dynamic_cast<EventList*>(control_) ||
      dynamic_cast<ButtonList*>(control_))
    return layout::RowAt(area, p.y(), RowHeight(), scroll_, ItemCount());
  if (auto* rate = dynamic_cast<ReportRateSelector*>(control_)) return layout::CellAt(all, p, rate->GetItemCount());
  if (auto* dpi = dynamic_cast<DPIControl*>(control_)) return layout::CellAt(all, p, dpi->GetItemCount());
  // Only the slots of the current page are tested. The result is the absolute device index, first
  // + slot.
  if (auto* list = dynamic_cast<DeviceCardList*>(control_)) {
    const int per_page = list->RowsPerPage();
    const int first = list->GetFirstVisible();
    for (int slot = 0; slot < per_page && first + slot < list->GetDeviceCount(); ++slot)
      if (layout::DeviceCard(all, slot, per_page).contains(p)) return first + slot;
    return -1;
  }
  // The nearest item line within 12 units wins. A 120×24 label box beside the line's outer end
  // counts as distance 0. Ties keep the earlier item because the test is strict. For direction 0
  // with its end at a=(200,50), the point (150,55) lies within x 80..200 and |dy|<12, so it hits.
  if (auto* mouse = dynamic_cast<MousePicture*>(control_)) {
    const auto items = mouse->GetItems();
    int best = -1;
    double best_d = 12;
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& it = items[i];
      const QPointF a(it.left.x, it.left.y), b(it.right.x, it.right.y);
      double d = DistanceToSegment(p, a, b);
      // The label beside the line's outer end.
      const QPointF end = it.direction == 0 ? a : b;
      if (std::abs(p.y() - end.y()) < 12 &&
          (it.direction == 0 ? (p.x() < end.x() && p.x() > end.x() - 120) : (p.x() > end.x() && p.x() < end.x() + 120)))
        d = 0;
      if (d < best_d) {
        best_d = d;
        best = int(i);
      }
    }
    return best;
  }
  return -1;
}

// Returns the item's rectangle in widget pixels, or an empty QRect for an index out of range or a
// control without items.
QRect ControlView::ItemRect(int index) const {
  const QRect all = LogicalRect();
  const QRect area = all.adjusted(4, 4, -4, -4);
  QRect r;
  if (auto* tab = dynamic_cast<MTabCtrl*>(control_)) {
    const auto rects = layout::TabItems(*tab, all);
    if (index >= 0 && size_t(index) < rects.size()) r = rects[size_t(index)];
  } else if (dynamic_cast<CListBase*>(control_) || dynamic_cast<EventList*>(control_) ||
             dynamic_cast<ButtonList*>(control_)) {
    // A row is clipped to the inset area, so a row scrolled partly out gives only its visible
    // part.
    if (index >= 0 && index < ItemCount()) r = layout::Row(area, index, RowHeight(), scroll_).intersected(area);
  } else if (auto* rate = dynamic_cast<ReportRateSelector*>(control_)) {
    if (index >= 0 && index < rate->GetItemCount()) r = layout::Cell(all, index, rate->GetItemCount());
  } else if (auto* dpi = dynamic_cast<DPIControl*>(control_)) {
    if (index >= 0 && index < dpi->GetItemCount()) r = layout::Cell(all, index, dpi->GetItemCount());
  } else if (auto* list = dynamic_cast<DeviceCardList*>(control_)) {
    // Turns the device index into a slot on the current page; indexes off the page give an empty
    // rect.
    const int slot = index - list->GetFirstVisible();
    if (index < list->GetDeviceCount() && slot >= 0 && slot < list->RowsPerPage())
      r = layout::DeviceCard(all, slot, list->RowsPerPage());
  } else if (auto* mouse = dynamic_cast<MousePicture*>(control_)) {
    const auto items = mouse->GetItems();
    if (index >= 0 && size_t(index) < items.size()) {
      // The label beside the line's outer end (as HitIndex finds it).
      const auto& it = items[size_t(index)];
      const Point end = it.direction == 0 ? it.left : it.right;
      // Direction 0 puts the box to the left of the end point, otherwise to its right.
      r = it.direction == 0 ? QRect(end.x - 120, end.y - 12, 120, 24) : QRect(end.x, end.y - 12, 120, 24);
    }
  }
  return r.isEmpty() ? QRect() : ScaledRect(r, Scale());
}

bool ControlView::SelectItem(int index) {
  // Refuses negative indexes and controls that are disabled or take no input; a tab must also be
  // visible. The result is the model's answer.
  if (index < 0 || !control_->AcceptsInput() || !control_->IsEffectivelyEnabled()) return false;
  if (auto* tab = dynamic_cast<MTabCtrl*>(control_)) return tab->IsItemVisible(index) && tab->UserSelect(index);
  if (auto* combo = dynamic_cast<MComboBox*>(control_)) return combo->UserSelect(index);
  if (auto* list = dynamic_cast<CListBase*>(control_)) return list->UserSelect(index);
  if (auto* rec = dynamic_cast<EventList*>(control_)) return rec->UserSelect(index);
  if (auto* keys = dynamic_cast<ButtonList*>(control_)) return keys->UserSelect(index);
  if (auto* rate = dynamic_cast<ReportRateSelector*>(control_)) return rate->UserSelect(index);
  if (auto* dpi = dynamic_cast<DPIControl*>(control_)) return dpi->UserSelect(index);
  if (auto* dev = dynamic_cast<DeviceCardList*>(control_)) return dev->UserSelect(index);
  if (auto* mouse = dynamic_cast<MousePicture*>(control_)) return mouse->UserSelect(index);
  return false;
}

void ControlView::paintEvent(QPaintEvent*) {
  if (line_) return;  // the line edit draws itself
  QPainter p(this);
  const double scale = Scale();
  // With the painter scaled, PaintControl draws in the logical units of s.rect.
  if (scale != 1.0) p.scale(scale, scale);
  PaintState s;
  s.rect = LogicalRect();
  s.hover = hover_;
  s.pressed = pressed_;
  s.enabled = control_->IsEffectivelyEnabled();
  s.hover_index = hover_index_;
  s.scroll = scroll_;
  PaintControl(p, *control_, s);
  // The ring shows only for keyboard focus, not after a click.
  if (keyboard_focus_ && hasFocus()) {
    // The keyboard focus: a ring in the accent colour just inside the control.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::Accent(), 2, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(s.rect).adjusted(1, 1, -1, -1), 6, 6);
  }
}

void ControlView::focusInEvent(QFocusEvent* e) {
  const Qt::FocusReason r = e->reason();
  // Tab, Backtab and shortcuts count as keyboard focus; a click does not show the ring.
  keyboard_focus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  // The dialog's focus follows (the one that had it is told it left).
  if (keyboard_focus_ && !control_->HasFocus()) control_->SetFocus();
  QWidget::focusInEvent(e);
  update();
  NotifyAccessibleFocus(this);
}

void ControlView::focusOutEvent(QFocusEvent* e) {
  // Losing focus to a popup, such as the combo menu, keeps the ring for when the popup closes.
  if (e->reason() != Qt::PopupFocusReason) keyboard_focus_ = false;
  QWidget::focusOutEvent(e);
  update();
}

void ControlView::keyPressEvent(QKeyEvent* e) {
  // With Control, Alt or Meta held, keys pass on to the parent for shortcuts. Shift is not in the
  // mask, so Shift+arrow acts as an arrow.
  if (!control_->AcceptsInput() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    QWidget::keyPressEvent(e);
    return;
  }
  bool taken = false;
  switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Auto-repeat is ignored here so holding Space does not click over and over.
      if (!e->isAutoRepeat()) taken = Activate();
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
      taken = Step(-1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      taken = Step(1);
      break;
    default:
      break;
  }
  if (taken) {
    // Using the keyboard turns the ring on, even if focus first came from a click.
    keyboard_focus_ = true;
    update();
    e->accept();
  } else {
    QWidget::keyPressEvent(e);
  }
}

// Returns true when the key was handled. Tabs, lists and button lists re-select the current item,
// or item 0 when none is selected (-1).
bool ControlView::Activate() {
  if (dynamic_cast<MComboBox*>(control_)) {
    OpenComboMenu();
    return true;
  }
  // Lists and rows: choosing the selected item is what a click on it does.
  if (auto* dev = dynamic_cast<DeviceCardList*>(control_)) {
    const int sel = dev->GetSelectIndex();
    return dev->UserSelect(sel >= 0 ? sel : dev->GetFirstVisible());
  }
  if (auto* tab = dynamic_cast<MTabCtrl*>(control_)) return tab->UserSelect(std::max(0, tab->GetSelectItem()));
  if (auto* list = dynamic_cast<CListBase*>(control_)) return list->UserSelect(std::max(0, list->GetCurSel()));
  if (auto* keys = dynamic_cast<ButtonList*>(control_)) return keys->UserSelect(std::max(0, keys->GetSelectItem()));
  if (dynamic_cast<MButton*>(control_) || dynamic_cast<CCheckButton*>(control_) ||
      dynamic_cast<CRadioButton*>(control_) || dynamic_cast<CColorButton*>(control_)) {
    return control_->UserClick();
  }
  return false;
}

namespace {
// The next index from `current` by `delta` among `count`, or -1 at an end.
int Next(int current, int delta, int count) {
  // With count 5: current -1 gives 0 for delta 1 and 4 for delta -1; current 4 with delta 1 gives
  // 5, so -1. There is no wrap-around.
  if (count <= 0) return -1;
  const int next = current < 0 ? (delta > 0 ? 0 : count - 1) : current + delta;
  return next >= 0 && next < count ? next : -1;
}
}  // namespace

bool ControlView::Step(int delta) {
  if (auto* slider = dynamic_cast<CSliderBase*>(control_)) {
    // Already at a bound, the key is still taken but nothing moves. Otherwise a drag followed by a
    // release commits the new value.
    const int pos = std::clamp(slider->GetProgress() + delta, slider->GetMinProgress(), slider->GetMaxProgress());
    if (pos == slider->GetProgress()) return true;
    slider->UserDragTo(pos);
    return slider->UserRelease();
  }
  if (auto* tab = dynamic_cast<MTabCtrl*>(control_)) {
    // Hidden items are passed over.
    for (int i = tab->GetSelectItem() + delta; i >= 0 && i < tab->GetCount(); i += delta) {
      if (tab->IsItemVisible(i)) return tab->UserSelect(i);
    }
    return true;
  }
  if (auto* combo = dynamic_cast<MComboBox*>(control_)) {
    const int i = Next(combo->GetCurSel(), delta, combo->GetCount());
    // i < 0 means an end was reached; true is still returned so the key does not move focus.
    return i < 0 || combo->UserSelect(i);
  }
  if (auto* list = dynamic_cast<CListBase*>(control_)) {
    const int i = Next(list->GetCurSel(), delta, list->GetCount());
    return i < 0 || list->UserSelect(i);
  }
  if (auto* rec = dynamic_cast<EventList*>(control_)) {
    const int i = Next(rec->GetSelectEvent(), delta, rec->GetItemCount());
    return i < 0 || rec->UserSelect(i);
  }
  if (auto* keys = dynamic_cast<ButtonList*>(control_)) {
    const int i = Next(keys->GetSelectItem(), delta, keys->GetItemCount());
    return i < 0 || keys->UserSelect(i);
  }
  if (auto* rate = dynamic_cast<ReportRateSelector*>(control_)) {
    const int i = Next(rate->GetSelectItem(), delta, rate->GetItemCount());
    return i < 0 || rate->UserSelect(i);
  }
  if (auto* dpi = dynamic_cast<DPIControl*>(control_)) {
    const int i = Next(dpi->GetSelectItem(), delta, dpi->GetItemCount());
    return i < 0 || dpi->UserSelect(i);
  }
  if (auto* dev = dynamic_cast<DeviceCardList*>(control_)) {
    // Moves the selection only; Space or Enter opens the chosen mouse.
    const int i = Next(dev->GetSelectIndex(), delta, dev->GetDeviceCount());
    if (i < 0) return true;
    dev->SetSelectIndex(i);
    const int per_page = std::max(1, dev->RowsPerPage());
    // Scrolls one page when the new selection leaves the visible page; per_page is at least 1.
    if (i < dev->GetFirstVisible()) dev->ScrollPage(-1);
    if (i >= dev->GetFirstVisible() + per_page) dev->ScrollPage(1);
    return true;
  }
  // False lets keyPressEvent pass the key on to QWidget.
  return false;
}

void ControlView::mousePressEvent(QMouseEvent* e) {
  // Ignoring the event lets it go on to the parent widget.
  if (!control_->AcceptsInput()) {
    e->ignore();
    return;
  }
  const QPoint pos = Logical(e->position());
  const QRect all = LogicalRect();
  const int index = HitIndex(pos);
  if (e->button() == Qt::RightButton) {
    if (auto* list = dynamic_cast<CListBase*>(control_)) {
      const QPoint g = e->globalPosition().toPoint();
      // The right click reaches the model with its screen position; the index is -1 off any row.
      list->UserRightClick(index, Point{g.x(), g.y()});
    }
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // Views with a text field or an open editor leave focus where it is.
  if (!line_ && !editor_) control_->SetFocus();
  pressed_ = true;
  update();
  if (auto* slider = dynamic_cast<CSliderBase*>(control_)) {
    // The slider jumps to the pressed position; mouseReleaseEvent commits it.
    slider->UserDragTo(layout::SliderPosAt(all, pos.x(), slider->GetMinProgress(), slider->GetMaxProgress()));
  } else if (auto* pal = dynamic_cast<MPalette*>(control_)) {
    const QColor c = layout::PaletteColorAt(all.adjusted(1, 1, -1, -1), pos);
    pal->UserPick(MakeColorRef(c.red(), c.green(), c.blue()));
  } else if (auto* dpi = dynamic_cast<DPIControl*>(control_)) {
    if (index >= 0) {
      // The cell is inset 3 units on each side horizontally. A press on its colour square, grown
      // by 3 on each side, edits the colour; anywhere else in the cell selects it unless it is
      // already selected.
      const QRect cell = layout::Cell(all, index, dpi->GetItemCount()).adjusted(3, 0, -3, 0);
      if (layout::DpiColorSquare(cell).adjusted(-3, -3, 3, 3).contains(pos))
        dpi->UserClickColor(index);
      else if (dpi->GetSelectItem() != index)
        dpi->UserSelect(index);
    }
  } else if (dynamic_cast<MComboBox*>(control_)) {
    OpenComboMenu();
  } else if (auto* tab = dynamic_cast<MTabCtrl*>(control_)) {
    if (index >= 0) tab->UserSelect(index);
  } else if (auto* list = dynamic_cast<CListBase*>(control_)) {
    if (index >= 0) list->UserSelect(index);
  } else if (auto* rec = dynamic_cast<EventList*>(control_)) {
    if (index >= 0) rec->UserSelect(index);
  } else if (auto* keys = dynamic_cast<ButtonList*>(control_)) {
    if (index >= 0) keys->UserSelect(index);
  } else if (auto* rate = dynamic_cast<ReportRateSelector*>(control_)) {
    if (index >= 0) rate->UserSelect(index);
  } else if (auto* dev = dynamic_cast<DeviceCardList*>(control_)) {
    if (index >= 0) dev->UserSelect(index);
  } else if (auto* mouse = dynamic_cast<MousePicture*>(control_)) {
    if (index >= 0) mouse->UserSelect(index);
  }
}

void ControlView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = Logical(e->position());
  const QRect all = LogicalRect();
  // The hover index updates on every move, but a repaint happens only when it changes.
  const int index = HitIndex(pos);
  if (index != hover_index_) {
    hover_index_ = index;
    update();
  }
  // Dragging continues only after a press in this view and while the left button is still held.
  if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
  if (auto* slider = dynamic_cast<CSliderBase*>(control_)) {
    slider->UserDragTo(layout::SliderPosAt(all, pos.x(), slider->GetMinProgress(), slider->GetMaxProgress()));
  } else if (auto* pal = dynamic_cast<MPalette*>(control_)) {
    const QColor c = layout::PaletteColorAt(all.adjusted(1, 1, -1, -1), pos);
    const ColorRef ref = MakeColorRef(c.red(), c.green(), c.blue());
    // Picks only when the colour under the pointer changes, which limits model calls during a
    // drag.
    if (ref != pal->GetSelectColor()) pal->UserPick(ref);
  }
}

void ControlView::mouseReleaseEvent(QMouseEvent* e) {
  // pressed_ must come from mousePressEvent; the menu's aboutToHide can clear it first.
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update();
  // Buttons click only when released inside the widget. Slider and palette release wherever the
  // pointer is.
  const bool inside = rect().contains(e->position().toPoint());
  if (auto* slider = dynamic_cast<CSliderBase*>(control_)) {
    slider->UserRelease();
  } else if (auto* pal = dynamic_cast<MPalette*>(control_)) {
    pal->UserRelease();
  } else if (auto* help = dynamic_cast<CHelpButton*>(control_); help && inside) {
    // A click shows the help at once, below the button, as hovering does.
    const QString text = theme::ToQString(help->HelpText());
    // Shown at the button's bottom-left corner in screen coordinates; an empty help text shows
    // nothing.
    if (!text.isEmpty()) QToolTip::showText(mapToGlobal(QPoint(0, height())), text, this);
    control_->UserClick();
  } else if (inside && (dynamic_cast<MButton*>(control_) || dynamic_cast<CCheckButton*>(control_) ||
                        dynamic_cast<CRadioButton*>(control_) || dynamic_cast<CColorButton*>(control_))) {
    control_->UserClick();
  }
}

void ControlView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!control_->AcceptsInput() || e->button() != Qt::LeftButton) return;
  const QPoint pos = Logical(e->position());
  const int index = HitIndex(pos);
  // A double click off any item acts as another press.
  if (index < 0) {
    mousePressEvent(e);
    return;
  }
  const QRect all = LogicalRect();
  const QRect area = all.adjusted(4, 4, -4, -4);
  if (auto* list = dynamic_cast<CListBase*>(control_)) {
    list->UserBeginEdit(index);
    // List text starts 8 units into the row. The commit passes the typed text back to the list.
    OpenEditor(layout::Row(area, index, RowHeight(), scroll_).adjusted(8, 2, -4, -2),
               theme::ToQString(list->GetItemText(index)), false,
               [list](const QString& t) { list->UserCommitEdit(theme::FromQString(t)); });
  } else if (auto* rec = dynamic_cast<EventList*>(control_)) {
    rec->UserBeginEdit(index);
    // Record editors start 52 units in and are read-only; Sync fills in their text, and the commit
    // takes no text.
    OpenEditor(layout::Row(area, index, RowHeight(), scroll_).adjusted(52, 2, -4, -2),
               theme::ToQString(rec->GetEditText()), true, [rec](const QString&) { rec->UserCommitEdit(); });
  } else if (auto* dpi = dynamic_cast<DPIControl*>(control_)) {
    dpi->UserBeginEdit(index);
    // The DPI editor sits in the lower half of the cell. The validator allows empty input or up to
    // six digits.
    const QRect cell = layout::Cell(all, index, dpi->GetItemCount()).adjusted(8, all.height() / 2 - 4, -8, -6);
    OpenEditor(cell, QString::number(dpi->GetDPIValue(index)), false,
               [dpi](const QString& t) { dpi->UserCommitEdit(theme::FromQString(t)); });
    editor_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), editor_));
  } else {
    mousePressEvent(e);
  }
}

void ControlView::OpenEditor(QRect where, const QString& text, bool read_only,
                             std::function<void(const QString&)> commit) {
  // Any earlier editor is dropped without committing.
  CloseEditor();
  commit_ = std::move(commit);
  editor_ = new QLineEdit(this);
  // `where` is in client units.
  const double scale = Scale();
  // Geometry and font are scaled the same way as the edit field's.
  editor_->setGeometry(ScaledRect(where, scale));
  if (scale != 1.0) {
    QFont font = editor_->font();
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    else if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
    editor_->setFont(font);
  }
  editor_->setText(text);
  editor_->setReadOnly(read_only);
  editor_->setStyleSheet(EditStyle(true));
  editor_->selectAll();
  editor_->show();
  editor_->setFocus(Qt::MouseFocusReason);
  // Fires on Return or loss of focus. The commit function and field are cleared before the commit
  // runs, so a commit that reopens an editor gets a fresh one, and any later signal from the old
  // field does nothing. deleteLater is used because the handler runs inside the field's own
  // signal.
  connect(editor_, &QLineEdit::editingFinished, this, [this] {
    if (!editor_) return;
    auto done = std::move(commit_);
    commit_ = nullptr;
    const QString t = editor_->text();
    editor_->deleteLater();
    editor_ = nullptr;
    if (done) done(t);
    update();
  });
}

// Discards the edit without calling the commit; wheel scrolling uses this because rows move under
// the editor.
void ControlView::CloseEditor() {
  if (editor_) {
    commit_ = nullptr;
    editor_->deleteLater();
    editor_ = nullptr;
  }
}

void ControlView::OpenComboMenu() {
  auto* combo = dynamic_cast<MComboBox*>(control_);
  if (!combo) return;
  // The menu deletes itself once closed and is at least as wide as the control.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QStringLiteral(
                          "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                          "QMenu::item { padding: 6px 18px; border-radius: 4px; }"
                          "QMenu::item:selected { background: %4; color: white; }")
                          .arg(theme::Panel().name(), theme::Text().name(), theme::Border().name(),
                               theme::Accent().name()));
  menu->setFont(theme::Font(13));
  menu->setMinimumWidth(width());
  const auto items = combo->GetItems();
  const int sel = combo->GetCurSel();
  for (size_t i = 0; i < items.size(); ++i) {
    QAction* a = menu->addAction(theme::ToQString(items[i].text));
    a->setCheckable(true);
    a->setChecked(int(i) == sel);
    // Each action keeps its item index, so choosing one selects that index in the model; the
    // current item shows checked.
    connect(a, &QAction::triggered, this, [combo, i] { combo->UserSelect(int(i)); });
  }
  // Clears the pressed state set by the press that opened the menu.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    pressed_ = false;
    update();
  });
  menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

void ControlView::wheelEvent(QWheelEvent* e) {
  // One step per 120 angle units. Smaller deltas, as from touchpads, give 0 steps by integer
  // division.
  const int steps = e->angleDelta().y() / 120;
  if (auto* dev = dynamic_cast<DeviceCardList*>(control_)) {
    if (steps) dev->ScrollPage(-steps);
    return;
  }
  const int count = ItemCount();
  if (count == 0) return;
  // Scrolls two rows per step, clamped so the last row can reach the bottom of the area inset 8 in
  // all. With 10 rows of 30 and height 200, the maximum is 300-192=108; one notch down moves 0 to
  // 60.
  const int max_scroll = std::max(0, count * RowHeight() - (LogicalRect().height() - 8));
  scroll_ = std::clamp(scroll_ - steps * RowHeight() * 2, 0, max_scroll);
  CloseEditor();
  update();
}

void ControlView::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void ControlView::leaveEvent(QEvent*) {
  hover_ = false;
  // Leaving the widget clears the hovered item as well.
  hover_index_ = -1;
  update();
}

bool ControlView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == line_) {
    // line_ exists only when control_ is an MEdit, which this cast relies on.
    auto* edit = static_cast<MEdit*>(control_);
    if (e->type() == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      const bool by_user = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                           reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
      // Focus from the mouse, keyboard or a shortcut is reported to the model. Other focus is
      // taken back unless the model already has focus.
      if (by_user) {
        edit->UserFocus();
      } else if (!edit->HasFocus()) {
        // Qt's automatic focus when a window shows is not the user's: give it back.
        QMetaObject::invokeMethod(line_, [l = QPointer<QLineEdit>(line_)] {
          if (l) l->clearFocus();
        }, Qt::QueuedConnection);
      }
    }
    if (e->type() == QEvent::FocusOut) {
      auto* fe = static_cast<QFocusEvent*>(e);
      // Popups and window switches are not counted as leaving the field. The filter never consumes
      // an event.
      if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason) edit->UserLeave();
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace rodent
