/*
 * Checks the question dialog through showQuestionDialog, which blocks until the dialog closes and
 * tells whether an answer was pressed. Because of that wait, each test first queues its step with
 * whenOpen, then makes the call, and checks the results after it returns. Answers supplies the two
 * actions and counts their runs; its actions can also close the dialog, which is what lets the
 * blocked call return.
 */
#include "widgets/question_dialog.h"
#include "support/ui_fixture.h"
#include "widgets/outlined_icon_button.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace quillon {
namespace {

using test::UiFixture;
using test::waitUntil;

// Runs `step` against the dialog once it is open, while showQuestionDialog
// waits; closes it anyway after a while so a failing test cannot hang.
void whenOpen(QWidget* context, std::function<void(QuestionDialog*)> step) {
    // A zero timer fires when events are next processed, which is inside the dialog's own wait, so
    // whenOpen must be called before showQuestionDialog. A failed ASSERT in here leaves just this
    // lambda; the test itself goes on, and the later timer ends the wait.
    QTimer::singleShot(0, context, [context, step] {
        auto* dialog = qobject_cast<QuestionDialog*>(OverlayDialog::top(context));
        ASSERT_NE(dialog, nullptr);
        step(dialog);
    });
    // With `context` as the receiver, the timer is dropped if that widget is destroyed first, so a
    // test that finishes early leaves no late call behind.
    QTimer::singleShot(8000, context, [context] { closeTopDialog(context); });
}

// Counts how often each answer ran. The actions capture `this`, so the object must outlive the
// dialog and must not be moved once save() or discard() has been called.
struct Answers {
    int saved = 0;
    int discarded = 0;
    // When false, a press is counted but the dialog stays open, and the step has to close it
    // itself.
    bool closeOnPress = true;
    // The widget whose top dialog is closed; it must be set before an action runs with
    // closeOnPress on.
    QWidget* context = nullptr;

    PressAction save() {
        return {[this] {
                    ++saved;
                    if (closeOnPress)
                        closeTopDialog(context);
                },
                QStringLiteral("Save changes"), QIcon()};
    }
    PressAction discard() {
        return {[this] {
                    ++discarded;
                    if (closeOnPress)
                        closeTopDialog(context);
                },
                QStringLiteral("Discard changes"), QIcon()};
    }
};

TEST(QuestionDialog, ShowsTheQuestionWithTheAnswersInReverseOrder) {
    UiFixture f;
    QWidget* home = f.showFrame().home();
    Answers answers{0, 0, true, home};
    // Filled in by the step while the dialog is open and compared after the call has returned.
    QStringList tips;
    QString title, text;
    QSize buttonSize;
    whenOpen(home, [&](QuestionDialog* d) {
        for (OutlinedIconButton* b : d->buttons())
            tips << b->toolTip();
        title = d->findChild<QLabel*>(QStringLiteral("questionTitle"))->text();
        text = d->findChild<QLabel*>(QStringLiteral("questionText"))->text();
        buttonSize = d->buttons().front()->size();
        EXPECT_FALSE(home->isEnabled());  // the page beneath takes no input
        closeTopDialog(home);
    });
    // The step closes the dialog without pressing an answer, so the result is false.
    EXPECT_FALSE(showQuestionDialog(home, answers.save(), answers.discard()));
    // Save is passed first but comes last in buttons(): index 0 is discard and index 1 is save.
    // The tests below that press by index rely on this.
    EXPECT_EQ(tips, (QStringList{"Discard changes", "Save changes"}));
    EXPECT_EQ(title, "This file has unsaved changes!");
    EXPECT_EQ(text, "Do you want to save the changes before closing the file?");
    EXPECT_EQ(buttonSize, QSize(40, 40));
    EXPECT_TRUE(home->isEnabled());
}

TEST(QuestionDialog, PressingAnAnswerRunsItsActionAndGivesTrue) {
    // A fresh fixture for each button keeps the counts and the open dialogs of one round out of
    // the next.
    for (int button : {0, 1}) {
        UiFixture f;
        QWidget* home = f.showFrame().home();
        Answers answers{0, 0, true, home};
        whenOpen(home, [button](QuestionDialog* d) {
            QTest::mouseClick(d->buttons()[button], Qt::LeftButton);
        });
        EXPECT_TRUE(showQuestionDialog(home, answers.save(), answers.discard())) << button;
        // Exactly one action may run: button 0 gives discarded 1 and saved 0, button 1 the
        // reverse.
        EXPECT_EQ(answers.discarded, button == 0 ? 1 : 0);
        EXPECT_EQ(answers.saved, button == 1 ? 1 : 0);
        EXPECT_EQ(OverlayDialog::top(home), nullptr);
    }
}

TEST(QuestionDialog, EscapeOrAClickBesideItGivesFalseAndRunsNoAction) {
    for (bool escape : {true, false}) {
        UiFixture f;
        QWidget* home = f.showFrame().home();
        Answers answers{0, 0, true, home};
        whenOpen(home, [escape](QuestionDialog* d) {
            if (escape) {
                QWidget* focus = QApplication::focusWidget();
                // The key goes to whichever widget has the focus, so this first makes sure that
                // the focus is in the dialog; otherwise Escape would test something else.
                ASSERT_TRUE(focus && (focus == d || d->isAncestorOf(focus)));
                QTest::keyClick(focus, Qt::Key_Escape);
            } else {
                // The dialog widget reaches beyond its card, so a point 5 pixels in from its
                // corner is a click beside the card.
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
            }
        });
        EXPECT_FALSE(showQuestionDialog(home, answers.save(), answers.discard())) << escape;
        EXPECT_EQ(answers.saved + answers.discarded, 0);
    }
}

TEST(QuestionDialog, AnAnswerThatDoesNotCloseLeavesItOpenAndCanBePressedAgain) {
    UiFixture f;
    QWidget* home = f.showFrame().home();
    // closeOnPress is off, so the presses alone cannot end the wait.
    Answers answers{0, 0, false, home};
    bool openAfterPresses = false;
    whenOpen(home, [&](QuestionDialog* d) {
        QTest::mouseClick(d->buttons()[1], Qt::LeftButton);
        QTest::mouseClick(d->buttons()[1], Qt::LeftButton);
        // A press on the card itself, off the buttons, does not dismiss it.
        QTest::mouseClick(d->content(), Qt::LeftButton, {}, QPoint(4, 4));
        // Read before the closing call below, since afterwards the dialog is closed in any case.
        openAfterPresses = d->isOpen() && d->isVisible();
        closeTopDialog(home);
    });
    // An answer was pressed, so the result is true however it was closed.
    EXPECT_TRUE(showQuestionDialog(home, answers.save(), answers.discard()));
    EXPECT_TRUE(openAfterPresses);
    // Both presses reached the save action; the click on the card added nothing.
    EXPECT_EQ(answers.saved, 2);
}

// Both questions (closing a changed file; a file changed on disk, with its
// own title and text) in the smallest window: named by their titles, the
// focus on the first answer, and nothing cut off at any edge.
TEST(QuestionDialog, AtFourHundredSquareFitsWhollyAndIsNamedWithTheFocusOnAnAnswer) {
    struct Case {
        QString title, text, expectedTitle;
    };
    // The first case passes no wording and expects the standard title; the second brings a long
    // title and text, which have to wrap in the narrow window.
    const Case cases[] = {
        {QString(), QString(), QStringLiteral("This file has unsaved changes!")},
        {QStringLiteral("\"reader commands.json\" was changed on disk by another program"),
         QStringLiteral("Reload takes the file from disk and drops this window's unsaved "
                        "changes. Overwrite replaces the file on disk with this window's."),
         QStringLiteral("\"reader commands.json\" was changed on disk by another program")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedTitle.toStdString());
        UiFixture f;
        // The frame is built and resized before it is shown, so the dialog is laid out for 400 by
        // 400 from the start.
        f.buildFrame().resize(400, 400);
        QWidget* home = f.showFrame().home();
        Answers answers{0, 0, true, home};
        // Set at the end of the step. A failed ASSERT there returns early without stopping the
        // test, and this flag shows that the checks were not completed.
        bool checked = false;
        whenOpen(home, [&](QuestionDialog* dialog) {
            ASSERT_TRUE(waitUntil([&] { return dialog->content()->isVisible(); }));
            // Runs pending layout and focus events before positions are read.
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog->accessibleName(), c.expectedTitle);
            // The last button is the first answer passed, save, as the order is reversed.
            EXPECT_EQ(QApplication::focusWidget(), dialog->buttons().last());
            const QRect inside = dialog->rect();
            const QRect card = dialog->content()->geometry();
            EXPECT_TRUE(inside.contains(card))
                << card.x() << "," << card.y() << " " << card.width() << "x" << card.height()
                << " in " << inside.width() << "x" << inside.height();
            for (auto* label : dialog->content()->findChildren<QLabel*>()) {
                // A label's own position is relative to its parent, so it is mapped to the dialog,
                // the same coordinates the card's geometry is compared in.
                const QRect at(label->mapTo(dialog, QPoint(0, 0)), label->size());
                EXPECT_TRUE(card.contains(at)) << label->text().toStdString();
                // Every line of the wrapped text has its room.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
                // Wrapping at spaces cannot help a single word wider than the label, and the
                // height check above would not notice it, so each word is measured alone.
                for (const QString& word : label->text().split(u' ')) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width())
                        << word.toStdString();
                }
            }
            checked = true;
            closeTopDialog(home);
        });
        showQuestionDialog(home, answers.save(), answers.discard(), c.title, c.text);
        EXPECT_TRUE(checked);
    }
}

}  // namespace
}  // namespace quillon
