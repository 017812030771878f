#pragma once

#include <QAccessible>

class QAbstractButton;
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

// For a button whose press or toggle may open a dialog with a loop of its
// own: Qt presses a tool button, and toggles any checkable button, for
// assistive technology inside the bus call, so the dialog would stall the
// bridge until it closed. This button's "Press" (or "Toggle", when it is
// checkable) clicks it once the call has returned. Set before the button is
// first shown: an interface made earlier (naming the button makes one) is
// replaced. GUI thread.
void deferAccessiblePress(QAbstractButton* button);

}  // namespace quillon
