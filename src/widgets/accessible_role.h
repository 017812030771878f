#pragma once

#include <QAccessible>

class QWidget;

namespace quillon {

// Tells assistive technology what a plain widget stands for (a tab, a
// dialog, a splitter) where Qt would call it a mere container. Set before the
// widget is first shown. GUI thread.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// For a widget with a role that can be chosen (a tab): whether it is the
// chosen one. Announces the change.
void setAccessibleSelected(QWidget* widget, bool selected);

// Gives a widget with a role the action "Press" of assistive technology,
// which calls the widget's slot `activate()` once the event loop is back, as
// a click would. GUI thread.
void setAccessiblePressable(QWidget* widget);

}  // namespace quillon
