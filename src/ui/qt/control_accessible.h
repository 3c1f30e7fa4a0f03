#pragma once
// What screen readers learn about the drawn controls: a role by the control's
// class, a name (its title, its tooltip, or the label beside it), its value,
// checked and enabled states, and a press action that does what Space does.
#include <QString>

namespace rodent {

class MControl;

// Installs the accessibility factory for the control widgets (once per process).
void InstallControlAccessibility();

// The name a screen reader reads for `control`: for a control that shows a
// value (lists, combo boxes, sliders, edits, DPI stages, report rates) the
// static label left of it or just above it on its page; for the others their
// title, else their tooltip, else that label.
QString AccessibleNameOf(const MControl& control);

}  // namespace rodent
