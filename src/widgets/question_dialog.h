#pragma once

#include "widgets/overlay_dialog.h"
#include "widgets/press_action.h"

#include <QList>

namespace quillon {

class OutlinedIconButton;

// Asks whether a file's changes are to be saved before it is closed. The
// answers' buttons are shown in reverse order: the second answer first.
class QuestionDialog : public OverlayDialog {
    Q_OBJECT
public:
    // Without `title` and `text` it asks about unsaved changes before closing.
    QuestionDialog(QWidget* context, const PressAction& first, const PressAction& second,
                   const QString& title = {}, const QString& text = {});

    // True once an answer has been pressed.
    bool answered() const { return _answered; }
    // The buttons from left to right.
    const QList<OutlinedIconButton*>& buttons() const { return _buttons; }

private:
    QList<OutlinedIconButton*> _buttons;
    bool _answered = false;
};

// Shows the question over the window that holds `parent` and waits until it
// closes. True when an answer was pressed, false when it was dismissed by
// Escape or a click beside it. The answers' actions close it (closeTopDialog).
bool showQuestionDialog(QWidget* parent, PressAction first, PressAction second,
                        const QString& title = {}, const QString& text = {});

}  // namespace quillon
