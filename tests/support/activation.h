/*
 * Drives a widget the way a mouse, a keyboard or an assistive tool would, so one test can loop
 * over the whole list and expect the same effect from each entry. The checks inside are fatal
 * GoogleTest assertions in a void helper: a failure is recorded and leaves only the helper, and
 * the calling test runs on unless it looks for the failure itself.
 */
#pragma once

#include "support/test_env.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {

// The ways a person or a screen reader sets off a control.
enum class Activation { click, space, enter, keypadEnter, accessible };

// Nothing ties this list to the enum, so a new way must be added here by hand or loops over the
// list skip it.
inline std::vector<Activation> allActivations() {
    return {Activation::click, Activation::space, Activation::enter, Activation::keypadEnter,
            Activation::accessible};
}

inline std::string activationName(Activation way) {
    switch (way) {
        case Activation::click:
            return "click";
        case Activation::space:
            return "Space";
        case Activation::enter:
            return "Enter";
        case Activation::keypadEnter:
            return "keypad Enter";
        case Activation::accessible:
            // Leaves the switch for the return below; without a default label, compilers can still
            // warn about an unhandled way.
            break;
    }
    return "accessibility action";
}

// Sets off `control` one way. The accessible way does the control's own
// action ("Toggle" for a checkable control, else "Press") through the same
// interface the accessibility bus calls.
inline void activate(QWidget* control, Activation way) {
    ASSERT_NE(control, nullptr);
    switch (way) {
        case Activation::click:
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            return;
        case Activation::space:
        case Activation::enter:
        case Activation::keypadEnter:
            control->setFocus(Qt::TabFocusReason);
            // A widget gains focus only once its window is active, which may take some event
            // processing.
            ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); }));
            if (way == Activation::space) {
                QTest::keyClick(control, Qt::Key_Space);
            } else if (way == Activation::enter) {
                // Qt calls the main Enter key Key_Return; Key_Enter is the one on the keypad.
                QTest::keyClick(control, Qt::Key_Return);
            } else {
                QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
            }
            return;
        case Activation::accessible: {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            ASSERT_TRUE(iface && iface->actionInterface());
            const QStringList actions = iface->actionInterface()->actionNames();
            const QString action = actions.contains(QAccessibleActionInterface::toggleAction())
                                       ? QAccessibleActionInterface::toggleAction()
                                       : QAccessibleActionInterface::pressAction();
            // With neither action on offer, Press was picked above and this fails, printing the
            // names found.
            ASSERT_TRUE(actions.contains(action)) << actions.join(',').toStdString();
            iface->actionInterface()->doAction(action);
            return;
        }
    }
}

}  // namespace quillon::test
