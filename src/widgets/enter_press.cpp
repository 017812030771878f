#include "widgets/enter_press.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quillon {

namespace {

constexpr char kPressesOnEnter[] = "quillonPressesOnEnter";

// Owned by the button it watches.
class EnterPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (!enter || mods != Qt::NoModifier) {
            return false;
        }
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!key->isAutoRepeat() && button->isEnabled()) {
            // click() toggles a checkable button too, so toggled() and
            // clicked() both come as they do for Space.
            button->click();
        }
        return true;
    }
};

}  // namespace

void pressOnEnter(QAbstractButton* button) {
    if (button->property(kPressesOnEnter).toBool()) {
        return;
    }
    button->setProperty(kPressesOnEnter, true);
    button->installEventFilter(new EnterPress(button));
}

}  // namespace quillon
