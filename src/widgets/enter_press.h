#pragma once

class QAbstractButton;

namespace quillon {

// Lets Enter (and the keypad's Enter) press `button` like Space does, with
// the focus on it: Qt's buttons outside a dialog's default take Space only,
// and keyboard users expect both. A held key presses once. GUI thread.
void pressOnEnter(QAbstractButton* button);

}  // namespace quillon
