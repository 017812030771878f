// The strip against the open files after every step of add, close (each
// answer of the question), open and select sequences, read from the real
// widgets and from the accessibility tree, as a user and a screen reader see
// it. Every way of selecting a tab gives the same result.

#include "command_side_fixture.h"

#include "pages/command_pane/command_tab.h"
#include "widgets/outlined_icon_button.h"
#include "widgets/question_dialog.h"
#include "widgets/toggle_switch.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace quillon::test {
namespace {

// Drives the tab bar through lists of steps and, after each step, checks that the tabs on screen,
// the accessibility tree and the store's open files agree. A Sequence holds Steps, run() turns
// each Step into pointer, keyboard, accessibility or store calls, and expectStripMatches()
// compares the three views. The store is the reference: names and the selected index are read from
// it, not written into the sequences. Further tests cover the empty strip and closing by keyboard.
// A step that will raise the close question must queue its answer before the click or key press
// that opens it.
enum class Op { add, close, saveClose, discardClose, escapeClose, open, select };
enum class Way { click, space, enter, accessible };

// The defaults let a step name only what matters: {Op::add} needs no index, and {Op::select, 2,
// Way::space} spells out all three. The index counts tabs as they stand when the step runs, so
// closing tab 0 shifts the later ones down by one.
struct Step {
    Op op;
    int index = 0;  // the tab it acts on; for open, which document
    Way way = Way::click;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

class TabStripTest : public CommandSideFixture {
protected:
    // The tabs on screen, left to right: every tab widget in the bar that is
    // shown, wherever it sits, so that a stale one cannot hide.
    std::vector<CommandTab*> shownTabs() const {
        // findChildren also searches nested widgets and promises no screen order, so the tabs are
        // filtered by visibility and then sorted by their x position in the window.
        std::vector<CommandTab*> shown;
        for (CommandTab* t : bar->findChildren<CommandTab*>()) {
            if (t->isVisibleTo(bar)) {
                shown.push_back(t);
            }
        }
        std::sort(shown.begin(), shown.end(), [](CommandTab* a, CommandTab* b) {
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        return shown;
    }
    QStringList openNames() const {
        QStringList out;
        for (const auto& f : store->files()) {
            out << f->name;
        }
        return out;
    }
    // The position of the selected file among the open ones, or -1 when the selection is not in
    // the list, as with no file open. expectStripMatches() starts its own indexes at -1 too, so
    // "nothing selected" compares equal on both sides.
    int selectedIndex() const {
        const auto& files = store->files();
        const auto it = std::find(files.begin(), files.end(), store->selectedFile());
        return it == files.end() ? -1 : static_cast<int>(it - files.begin());
    }

    // The strip shows exactly the open files, in order, the selected one
    // marked; the accessibility tree says the same.
    void expectStripMatches(const std::string& where) {
        SCOPED_TRACE(where);
        QStringList shownNames;
        int marked = -1;
        int markedCount = 0;
        const auto shown = shownTabs();
        for (size_t i = 0; i < shown.size(); ++i) {
            shownNames << shown[i]->name();
            if (shown[i]->isSelected()) {
                marked = static_cast<int>(i);
                ++markedCount;
            }
        }
        EXPECT_EQ(shownNames, openNames());
        EXPECT_EQ(marked, selectedIndex());
        // At most one, not exactly one, since an empty strip has no mark. A missing mark is caught
        // by the index comparison above; this line catches a second mark, because `marked` keeps
        // only the last one found.
        EXPECT_LE(markedCount, 1);

        QAccessibleInterface* list = nullptr;
        QAccessibleInterface* barIface = QAccessible::queryAccessibleInterface(bar);
        // Searches depth first and stops at the first tab list, so the check does not depend on
        // how deep the list sits below the bar. It is a std::function because the lambda has to
        // call itself.
        std::function<void(QAccessibleInterface*)> findList = [&](QAccessibleInterface* i) {
            if (!i || list) {
                return;
            }
            if (i->role() == QAccessible::PageTabList) {
                list = i;
                return;
            }
            for (int c = 0; c < i->childCount(); ++c) {
                findList(i->child(c));
            }
        };
        findList(barIface);
        ASSERT_NE(list, nullptr);
        QStringList heard;
        int heardSelected = -1;
        for (int c = 0; c < list->childCount(); ++c) {
            QAccessibleInterface* child = list->child(c);
            if (child->role() != QAccessible::PageTab || child->state().invisible) {
                continue;
            }
            if (child->state().selected) {
                // Taken before the name is appended, so it is the index among the tabs heard, not
                // among all children. With one invisible child in front, the second visible tab is
                // child 2 but gets index 1.
                heardSelected = static_cast<int>(heard.size());
            }
            heard << child->text(QAccessible::Name);
        }
        EXPECT_EQ(heard, openNames());
        EXPECT_EQ(heardSelected, selectedIndex());
        // Nothing stale lingers among the tab list's children either.
        int pageTabs = 0;
        for (int c = 0; c < list->childCount(); ++c) {
            pageTabs += list->child(c)->role() == QAccessible::PageTab ? 1 : 0;
        }
        // Unlike the loop above, this count includes invisible page tabs, so a closed tab that is
        // merely hidden still makes the numbers differ.
        EXPECT_EQ(pageTabs, static_cast<int>(store->files().size()));
        // Both controls must show in every state, also with no file open.
        EXPECT_EQ(bar->addButton()->isVisible(), true);
        EXPECT_EQ(bar->autoSaveSwitch()->isVisible(), true);
    }

    // As a person does it: the pointer goes to the control, then clicks.
    void pointAndClick(QWidget* w) {
        QTest::mouseMove(w, w->rect().center());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // Answers the question once it is open (it runs its own loop).
    void answerNextQuestion(Op op) {
        QWidget* home = ui.frame->home();
        auto* poll = new QTimer(home);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, home, [home, op, poll] {
            auto* dialog = qobject_cast<QuestionDialog*>(OverlayDialog::top(home));
            if (!dialog) {
                return;
            }
            // Stopped before answering, so that a later tick cannot answer twice. Deleting the
            // timer also cancels the time limit set below, which has the timer as its context
            // object.
            poll->stop();
            poll->deleteLater();
            if (op == Op::escapeClose) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            const QString answer = op == Op::saveClose ? "Save changes" : "Discard changes";
            for (OutlinedIconButton* b : dialog->buttons()) {
                if (b->toolTip() == answer) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            }
            // Without a matching button the failure is recorded and the dialog closed, so that its
            // loop ends and the waiting click can return.
            ADD_FAILURE() << "no answer " << answer.toStdString();
            closeTopDialog(home);
        });
        poll->start();
        // A failing test must not hang on an open question.
        QTimer::singleShot(8000, poll, [home] { closeTopDialog(home); });
    }

    void selectBy(CommandTab* t, Way way) {
        switch (way) {
            case Way::click:
                pointAndClick(t);
                break;
            case Way::space:
            case Way::enter:
                // Key events are sent to the tab itself, but the focus is set and awaited first,
                // so that the press happens in the state a keyboard user would have reached.
                t->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(waitUntil([&] { return t->hasFocus(); }));
                QTest::keyClick(t, way == Way::space ? Qt::Key_Space : Qt::Key_Return);
                break;
            case Way::accessible: {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(t);
                ASSERT_TRUE(iface && iface->actionInterface());
                const QStringList actions = iface->actionInterface()->actionNames();
                // The press action must be announced as well as work, since a screen reader offers
                // only what the names list.
                ASSERT_TRUE(actions.contains(QAccessibleActionInterface::pressAction()))
                    << actions.join(',').toStdString();
                iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                break;
            }
        }
    }

    // A document on disk to open, named `name`.
    QString document(const QString& name) {
        const QString path = store->commandFolder() + name + ".json";
        QDir().mkpath(store->commandFolder());
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns a string. The file is closed when `f` goes out of scope, so its content is
        // written out before the caller loads the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"cmdLines":[{"lineNo":0,"payload":"X"}],"scrollPosition":0.0})");
        return path;
    }

    void run(const Step& step) {
        // Looks the tab up afresh for each step, since earlier steps may have closed or added
        // some. An index past the end records a failure and gives nullptr, and the cases then skip
        // their action.
        const auto tabAt = [&](int i) -> CommandTab* {
            const auto shown = shownTabs();
            EXPECT_LT(static_cast<size_t>(i), shown.size());
            return static_cast<size_t>(i) < shown.size() ? shown[static_cast<size_t>(i)] : nullptr;
        };
        switch (step.op) {
            case Op::add:
                pointAndClick(bar->addButton());
                break;
            case Op::close:
                // No answer is queued here, so this step is meant for files without unsaved
                // changes.
                if (CommandTab* t = tabAt(step.index)) {
                    pointAndClick(t);  // shows the close button of a changed file
                    ASSERT_TRUE(waitUntil([&] { return t->closeButton()->isVisible(); }));
                    pointAndClick(t->closeButton());
                }
                break;
            case Op::saveClose:
            case Op::discardClose:
            case Op::escapeClose:
                if (CommandTab* t = tabAt(step.index)) {
                    pointAndClick(t);
                    // The typing below goes to the selected file, so the wrong selection would
                    // change another file than the one being closed.
                    ASSERT_EQ(selectedIndex(), step.index);
                    editor->setFocus();
                    type("edit");
                    // The queued answer needs a question to answer, and the question depends on
                    // the file having changes.
                    ASSERT_TRUE(file()->changed);
                    QTest::mouseMove(t, t->rect().center());
                    ASSERT_TRUE(waitUntil([&] { return t->closeButton()->isVisible(); }));
                    // Queued first, because the click on the next line runs the question's loop.
                    answerNextQuestion(step.op);
                    pointAndClick(t->closeButton());
                }
                break;
            case Op::open:
                ASSERT_TRUE(store->loadFile(document(QStringLiteral("doc%1").arg(step.index))));
                break;
            case Op::select:
                if (CommandTab* t = tabAt(step.index)) {
                    selectBy(t, step.way);
                    EXPECT_TRUE(waitUntil([&] { return selectedIndex() == step.index; }));
                }
                break;
        }
    }
};

TEST_F(TabStripTest, ShowsExactlyTheOpenFilesAfterEveryStep) {
    // Auto-save off: edited files stay changed until the close question.
    settings->changeAutoSave(false);
    // The indexes only fit if each step does its part. In "each answer of the question" three tabs
    // stay three after Escape, then become two, one and none; had Escape closed its tab, the last
    // {Op::close, 0} would find no tab and fail. In "every way of selecting" the targets run 0, 2,
    // 1, 0, so from the second on each differs from the one before and cannot pass on the old
    // selection.
    const Sequence sequences[] = {
        {"add then close the new one, then the first",
         {{Op::add}, {Op::close, 1}, {Op::close, 0}, {Op::add}, {Op::add}}},
        {"close the middle of three, the first, the last",
         {{Op::add}, {Op::add}, {Op::close, 1}, {Op::close, 0}, {Op::close, 0}, {Op::add}}},
        {"each answer of the question",
         {{Op::add},
          {Op::add},
          {Op::escapeClose, 1},
          {Op::discardClose, 1},
          {Op::saveClose, 0},
          {Op::close, 0}}},
        {"open documents between new files",
         {{Op::open, 1},
          {Op::add},
          {Op::open, 2},
          {Op::close, 0},
          {Op::open, 1},
          {Op::close, 2},
          {Op::close, 1}}},
        {"every way of selecting",
         {{Op::add},
          {Op::add},
          {Op::select, 0, Way::click},
          {Op::select, 2, Way::space},
          {Op::select, 1, Way::enter},
          {Op::select, 0, Way::accessible},
          {Op::close, 0},
          {Op::select, 1, Way::accessible}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Each sequence starts from "New file" alone.
        while (!store->files().empty()) {
            store->closeFile(store->files().back());
        }
        store->addFile(QStringLiteral("New file"));
        expectStripMatches("start");
        int n = 0;
        for (const Step& step : sequence.steps) {
            run(step);
            // Settled: the pointer's enter and leave and the deferred deletes.
            QCoreApplication::processEvents();
            expectStripMatches("after step " + std::to_string(++n));
            // A failed ASSERT inside run() or expectStripMatches() returns only from that helper.
            // Stopping here keeps the remaining steps from acting on a strip in an unknown state.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST_F(TabStripTest, WithNoFileOpenOnlyTheAddButtonAndTheSwitchShow) {
    pointAndClick(bar->addButton());
    // The fixture starts with one open file and the click added a second, so two rounds empty the
    // strip. Taking back() is valid only while a tab is left.
    for (int i = 0; i < 2; ++i) {
        CommandTab* t = shownTabs().back();
        QTest::mouseMove(t, t->rect().center());
        pointAndClick(t->closeButton());
    }
    expectStripMatches("none open");
    EXPECT_TRUE(shownTabs().empty());
    QStringList visible;
    for (QWidget* w : bar->findChildren<QWidget*>()) {
        // Only widgets that can take the focus count, which leaves out labels and plain
        // containers.
        if (w->isVisibleTo(bar) && w->focusPolicy() != Qt::NoFocus) {
            visible << w->accessibleName();
        }
    }
    EXPECT_EQ(visible.size(), 2) << visible.join(',').toStdString();
    EXPECT_TRUE(visible.contains("Add new file"));
    EXPECT_TRUE(visible.contains("Autosave"));
}

TEST_F(TabStripTest, EnterPressesTheAddAndCloseButtons) {
    bar->addButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return bar->addButton()->hasFocus(); }));
    QTest::keyClick(bar->addButton(), Qt::Key_Return);
    ASSERT_EQ(openNames(), (QStringList{"New file", "New File (2)"}));
    CommandTab* second = shownTabs().back();
    second->closeButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return second->closeButton()->hasFocus(); }));
    // The main key was used on the add button; this is the keypad's Enter, which Qt reports as a
    // different key.
    QTest::keyClick(second->closeButton(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(openNames(), QStringList{"New file"});
    expectStripMatches("after Enter on the close button");
}

TEST_F(TabStripTest, TheKeyboardReachesAndPressesTheCloseButtonOfAChangedFile) {
    settings->changeAutoSave(false);
    pointAndClick(bar->addButton());
    editor->setFocus();
    type("edit");
    ASSERT_TRUE(file()->changed);
    // Moves the pointer off the tab, so that the cross is hidden first and its later appearance
    // can only come from the focus.
    QTest::mouseMove(editor, editor->rect().center());
    CommandTab* second = shownTabs().back();
    ASSERT_TRUE(waitUntil([&] { return !second->closeButton()->isVisible(); }));

    // The focus on the tab reveals the cross, and Tab goes on to it.
    second->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return second->closeButton()->isVisible(); }));
    QTest::keyClick(second, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return second->closeButton()->hasFocus(); }));
    // It stays while it has the focus: the dot does not come back.
    EXPECT_FALSE(second->showsDot());
    ASSERT_TRUE(second->closeButton()->isVisible());
    // Queued before the key press, as Return on the cross opens the question and waits in it.
    answerNextQuestion(Op::discardClose);
    QTest::keyClick(second->closeButton(), Qt::Key_Return);
    EXPECT_EQ(openNames(), QStringList{"New file"});
    expectStripMatches("after closing by keyboard");
    // The keyboard user goes on from the selected tab.
    EXPECT_TRUE(waitUntil([&] { return shownTabs().front()->hasFocus(); }));
}

}  // namespace
}  // namespace quillon::test
