#pragma once
// What screen readers learn about the drawn controls: a role by the control's
// class, a name (its title, its tooltip, or the label beside it), its value,
// checked and enabled states, and a press action that does what Space does.
// The items of list-like controls (tabs, lists, combo boxes, the buttons of the
// mouse, DPI stages, report rates, device cards) are children of their control
// with a role, a name, selected/checked/focused states and their place
// ("3 of 6"); sliders and number fields offer their value to read and set.
#include <QAccessible>
#include <QString>
#include <QStringList>
#include <vector>

namespace rodent {

class MControl;
class MWindow;
class ControlView;

// One item of a list-like control as a screen reader sees it.
struct AccessibleItem {
  QAccessible::Role role = QAccessible::ListItem;
  QString name;
  int index = 0;          // the control's own item index (hidden tabs are left out)
  bool selected = false;  // the selected (for radio items: checked) item
};

// The shown items of `control`, in order; empty for controls without items.
std::vector<AccessibleItem> AccessibleItemsOf(const MControl& control);

// What a control last told screen readers, so that a sync tells only what
// changed.
struct AccessibleSnapshot {
  bool known = false;
  QString name;
  QString value;
  bool checked = false;
  QStringList items;
  int selected = -1;  // child index
};

// Sends the accessibility events for what changed in `view`'s control since
// `last` (name, value, checked state, item names, selection; the selected item
// takes the focus when the control has it) and remembers the new state.
// Called from every sync of the view; does nothing while no screen reader
// listens.
void NotifyAccessibleChanges(ControlView* view, AccessibleSnapshot* last);
// Also hands every event to `observer` and sends them even while no screen
// reader is known to listen (tests, on a platform without accessibility);
// null removes it.  UI thread.
void SetAccessibleEventObserver(void (*observer)(QAccessibleEvent*));
// True while events are to be sent (a screen reader or an observer listens).
bool AccessibleEventsWanted();
// Sends `event` to the screen readers (and the observer).
void SendAccessibleEvent(QAccessibleEvent& event);
// The control got the keyboard focus: its selected item takes it.
void NotifyAccessibleFocus(ControlView* view);

// A notice or message box: read out as an alert when it appears.
bool IsAlertWindow(const MWindow& window);

// Installs the accessibility factory for the control widgets (once per process).
void InstallControlAccessibility();

// The name a screen reader reads for `control`: for a control that shows a
// value (lists, combo boxes, sliders, edits, DPI stages, report rates) the
// static label left of it or just above it on its page; for the others their
// title, else their tooltip, else that label.
QString AccessibleNameOf(const MControl& control);

}  // namespace rodent
