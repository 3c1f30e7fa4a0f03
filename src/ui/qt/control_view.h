#pragma once
// The widget of one control: draws it (control_painter) and turns mouse and
// edit input into the control's User...() actions, which send the message
// kinds to the dialog.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/qt/control_accessible.h"

class QLineEdit;

namespace rodent {

class MControl;

class ControlView final : public QWidget {
 public:
  ControlView(MControl* control, QWidget* parent);
  ~ControlView() override;

  MControl* control() const { return control_; }
  // Pulls geometry, visibility, texts and focus from the model and repaints.  UI thread.
  void Sync();
  // The text field of an edit control: made the first time the control
  // shows (a window starts quicker without those of hidden pages), or now.
  // Null for other controls.
  QLineEdit* EditField();
  // Space or Enter: what a click does (also the accessible press action).
  // True when the control took it.
  bool Activate();

  // The item under `p` (in client units, see Logical) for list-like controls,
  // -1 when none.
  int HitIndex(QPoint p) const;
  // Where item `index` of a list-like control lies, in widget coordinates;
  // empty when it has no place (hidden, scrolled away, or no such item).
  QRect ItemRect(int index) const;
  // Selects item `index` as a click on it does (the accessible select
  // action). True when the control took it.
  bool SelectItem(int index);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void OpenComboMenu();
  void OpenEditor(QRect where, const QString& text, bool read_only, std::function<void(const QString&)> commit);
  void CloseEditor();
  bool IsStatic() const;
  // An arrow key: the next (+1) or previous (-1) item, stage, tab or slider
  // step. True when the control took it.
  bool Step(int delta);
  // The window's drawing scale (MWindow::GetViewScale): the widget covers the
  // control's client rectangle times this; drawing and hit testing work in
  // client units.
  double Scale() const;
  // The widget's rectangle in client units (0, 0, width, height).
  QRect LogicalRect() const;
  // A point of the widget in client units.
  QPoint Logical(QPointF widget_point) const;
  int RowHeight() const;
  int ItemCount() const;

  MControl* control_;
  QLineEdit* line_ = nullptr;         // the text field of an MEdit
  QPointer<QLineEdit> editor_;        // in-place editor of lists and DPI stages
  std::function<void(const QString&)> commit_;
  bool hover_ = false;
  bool keyboard_focus_ = false;  // focused from the keyboard: the focus ring shows
  bool pressed_ = false;
  int hover_index_ = -1;
  int scroll_ = 0;
  AccessibleSnapshot accessible_;  // what screen readers were last told
};

}  // namespace rodent
