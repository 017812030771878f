#include "widgets/question_dialog.h"

#include "widgets/outlined_icon_button.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The rounded card of the dialog, in the theme's surface colour.
class QuestionCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, themeOf(this).surface);
    }
    // The card takes presses so they never reach the dismissing page.
    void mousePressEvent(QMouseEvent*) override {}
};

}  // namespace

QuestionDialog::QuestionDialog(QWidget* context, const PressAction& first,
                               const PressAction& second, const QString& title, const QString& text)
    : OverlayDialog(context) {
    setObjectName(QStringLiteral("questionDialog"));
    const Theme& theme = themeOf(context);
    auto* card = new QuestionCard;

    auto* heading =
        new QLabel(title.isEmpty() ? QStringLiteral("This file has unsaved changes!") : title);
    heading->setWordWrap(true);
    heading->setObjectName(QStringLiteral("questionTitle"));
    QFont titleFont = themeFont(theme);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    heading->setFont(titleFont);
    auto* body = new QLabel(
        text.isEmpty() ? QStringLiteral("Do you want to save the changes before closing the file?")
                       : text);
    body->setObjectName(QStringLiteral("questionText"));
    body->setWordWrap(true);
    for (QLabel* label : {heading, body}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.onSurface);
        label->setPalette(pal);
    }

    auto* row = new QHBoxLayout;
    for (const PressAction* answer : {&second, &first}) {
        auto* button = new OutlinedIconButton(
            answer->icon,
            [this, action = answer->action] {
                // The action may close the dialog; it stays alive until the caller is done.
                if (action) {
                    action();
                }
                _answered = true;
            },
            answer->label);
        _buttons.append(button);
        // The answer in words under its picture: two pictures alone do not say
        // which is which.
        auto* caption = new QLabel(answer->label);
        caption->setObjectName(QStringLiteral("questionAnswer"));
        caption->setAlignment(Qt::AlignHCenter);
        QPalette pal = caption->palette();
        pal.setColor(QPalette::WindowText, theme.onSurface);
        caption->setPalette(pal);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(6);
        cell->addWidget(button, 0, Qt::AlignHCenter);
        cell->addWidget(caption);
        row->addStretch(1);
        row->addLayout(cell);
    }
    row->addStretch(1);

    // Named by its title and told by its text, for screen readers; the focus
    // starts on the first answer (the caller's first), not on the card.
    card->setAccessibleName(heading->text());
    card->setAccessibleDescription(body->text());
    card->setFocusProxy(_buttons.last());
    setAccessibleDescription(body->text());

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    column->addWidget(heading);
    column->addWidget(body);
    column->addLayout(row);
    card->setMinimumWidth(360);
    setContent(card);
}

bool showQuestionDialog(QWidget* parent, PressAction first, PressAction second,
                        const QString& title, const QString& text) {
    auto* dialog = new QuestionDialog(parent, first, second, title, text);
    QPointer<QuestionDialog> guard(dialog);
    dialog->exec();
    const bool answered = guard && guard->answered();
    if (guard) {
        guard->deleteLater();
    }
    return answered;
}

}  // namespace quillon
