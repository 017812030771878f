/*
 * Tests the tab bar by clicking real tabs, buttons and the autosave switch, then comparing the
 * tabs with the files in the store, the editor and the disk. Closing a changed file opens a
 * question, and the click that causes it returns only after the answer. Tests therefore hand their
 * answer to whenAsked() before they click. Changes that reach the tabs or the disk later are
 * polled with waitUntil.
 */
#include "command_side_fixture.h"

#include "pages/command_pane/command_tab.h"
#include "widgets/outlined_icon_button.h"
#include "widgets/question_dialog.h"
#include "widgets/toggle_switch.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>

namespace quillon::test {
namespace {

class CommandTabBarTest : public CommandSideFixture {
protected:
    // Tabs may be built some time after the store has changed, so this waits until the index
    // exists.
    CommandTab* tab(size_t i) {
        EXPECT_TRUE(waitUntil([&] { return bar->tabs().size() > i; }));
        return bar->tabs()[i];
    }
    // Reads the names from the tabs, not from the store, so the result is what the user sees, in
    // strip order.
    QStringList names() const {
        QStringList out;
        for (CommandTab* t : bar->tabs()) {
            out << t->name();
        }
        return out;
    }
    // Runs `step` on the question once it is open; closes it anyway later, so
    // a failing test cannot hang.
    void whenAsked(std::function<void(QuestionDialog*)> step) {
        QWidget* home = ui.frame->home();
        // The timer fires once events are processed, which happens inside the click that opens the
        // question. It must be set before that click, since code after the click runs only when
        // the question is gone.
        QTimer::singleShot(0, home, [home, step] {
            auto* dialog = qobject_cast<QuestionDialog*>(OverlayDialog::top(home));
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
        // Bound to the home widget, so the timer dies with it if the test ends sooner.
        QTimer::singleShot(8000, home, [home] { closeTopDialog(home); });
    }
    // Types into the shown file and saves it, then types `more` unsaved.
    void savedThenEdited(const QString& saved, const QString& more) {
        // Leaves the disk at `saved` and the store at `saved` plus `more`. With "AB" and "CD" the
        // file holds AB while the editor shows ABCD, so a later write or its absence can be told
        // apart.
        type(saved);
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(file()->changed);
        type(more);
        ASSERT_TRUE(file()->changed);
    }
    static void press(QuestionDialog* d, const QString& answer) {
        for (OutlinedIconButton* b : d->buttons()) {
            if (b->toolTip() == answer) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        // Reached only when no button has this tooltip; the question then stays open until the
        // later timer closes it.
        ADD_FAILURE() << "no answer " << answer.toStdString();
    }
};

TEST_F(CommandTabBarTest, AddingNamesTheSecondNewFileAndMakesItCurrent) {
    EXPECT_EQ(names(), QStringList{"New file"});
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"New file", "New File (2)", "New File (3)"}));
    EXPECT_EQ(file()->name, "New File (3)");
    EXPECT_FALSE(tab(0)->isSelected());
    EXPECT_TRUE(tab(2)->isSelected());
    EXPECT_EQ(tab(2)->label()->palette().color(QPalette::WindowText), themeOf(bar).primary);
    EXPECT_EQ(bar->addButton()->toolTip(), "Add new file");

    // One click must move the choice in the store, the mark on the tab and the file in the editor
    // together.
    QTest::mouseClick(tab(0), Qt::LeftButton);
    EXPECT_EQ(file()->name, "New file");
    EXPECT_TRUE(tab(0)->isSelected());
    EXPECT_EQ(editor->shownFile(), file());
}

TEST_F(CommandTabBarTest, AChangedFileShowsTheDotAndHoveringRevealsTheCloseButton) {
    // The same tab is used to the end, so typing and hovering must update it in place rather than
    // replace it.
    CommandTab* t = tab(0);
    EXPECT_TRUE(t->closeButton()->isVisible());  // unchanged: the close button
    EXPECT_EQ(t->closeButton()->toolTip(), "Close file");
    type("AB");
    EXPECT_TRUE(t->showsDot());
    EXPECT_TRUE(waitUntil([&] { return !t->closeButton()->isVisible(); }));

    // The dot and the close button take turns: a changed file shows its dot until the mouse is
    // over the tab, which brings the button back.
    QTest::mouseMove(t, t->rect().center());
    EXPECT_TRUE(waitUntil([&] { return bar->hoveredFile() == file(); }));
    EXPECT_FALSE(t->showsDot());
    EXPECT_TRUE(t->closeButton()->isVisible());

    // Moving onto the editor takes the mouse off the tab, and the dot returns since the file is
    // still unsaved.
    QTest::mouseMove(editor, editor->rect().center());
    EXPECT_TRUE(waitUntil([&] { return bar->hoveredFile() == nullptr; }));
    EXPECT_TRUE(t->showsDot());
}

TEST_F(CommandTabBarTest, AnUnchangedFileClosesWithoutAQuestion) {
    // A second file keeps the bar from running empty, so the remaining name shows which tab was
    // closed.
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    QTest::mouseClick(tab(1)->closeButton(), Qt::LeftButton);
    EXPECT_EQ(names(), QStringList{"New file"});
    EXPECT_EQ(OverlayDialog::top(ui.frame->home()), nullptr);
}

TEST_F(CommandTabBarTest, DiscardingClosesWithoutWritingTheFile) {
    savedThenEdited("AB", "CD");
    const QString path = file()->path;
    // Taken after the edit but before closing, so it holds the saved "AB"; a write during closing
    // would change it.
    const QByteArray onDisk = readFile(path);
    whenAsked([](QuestionDialog* d) { press(d, "Discard changes"); });
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(store->files().empty());
    EXPECT_EQ(readFile(path), onDisk);
    EXPECT_FALSE(editor->isEnabled());
}

TEST_F(CommandTabBarTest, SavingWritesTheFileThenClosesIt) {
    savedThenEdited("AB", "CD");
    const QString path = file()->path;
    QStringList asked;
    whenAsked([&](QuestionDialog* d) {
        for (OutlinedIconButton* b : d->buttons()) {
            asked << b->toolTip();
        }
        press(d, "Save changes");
    });
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    // Filled while the click was still running; this also fixes the order of the two answers.
    EXPECT_EQ(asked, (QStringList{"Discard changes", "Save changes"}));
    EXPECT_TRUE(store->files().empty());
    EXPECT_TRUE(readFile(path).contains(R"("payload":"ABCD")"));
}

TEST_F(CommandTabBarTest, DismissingKeepsTheFileOpenAndMarked) {
    savedThenEdited("AB", "CD");
    // Escape picks neither answer, so the file must not be closed and its unsaved "CD" must
    // survive.
    whenAsked([](QuestionDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    ASSERT_EQ(store->files().size(), 1u);
    EXPECT_TRUE(file()->changed);
    EXPECT_EQ(storedPayloads(), QList<QByteArray>{"ABCD"});
}

TEST_F(CommandTabBarTest, AFailedSaveKeepsTheFileOpenMarkedAndSaysSo) {
    // A plain file where the folder of the document should be: no write can succeed.
    const QString blocker = store->commandFolder() + "blocker";
    QDir().mkpath(store->commandFolder());
    // The temporary is closed and destroyed at the end of this statement, which leaves an empty
    // file behind.
    QFile(blocker).open(QIODevice::WriteOnly);
    type("AB");
    // The path now leads through that plain file as if it were a folder, so opening it for writing
    // fails.
    file()->path = blocker + "/cannot.json";
    whenAsked([](QuestionDialog* d) { press(d, "Save changes"); });
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    ASSERT_EQ(store->files().size(), 1u);
    EXPECT_TRUE(file()->changed);
    // The click left the mouse on the tab, and a hovered tab shows the close button instead of the
    // dot, so either one will do.
    EXPECT_TRUE(tab(0)->showsDot() || bar->hoveredFile() == file());
    EXPECT_EQ(messages.count("Could not save New file"), 1)
        << messages.texts.join('|').toStdString();
    EXPECT_EQ(OverlayDialog::top(ui.frame->home()), nullptr);
}

TEST_F(CommandTabBarTest, AutoSaveRemovesTheDotOnceTheFileIsWritten) {
    ASSERT_TRUE(settings->state().autoSave);
    EXPECT_TRUE(bar->autoSaveSwitch()->isChecked());
    type("AB");
    ASSERT_TRUE(tab(0)->showsDot());
    // A new file has no copy on disk until its first write.
    EXPECT_FALSE(QFileInfo::exists(file()->path));
    // Autosave writes with a delay, so this wait gets 10 seconds.
    EXPECT_TRUE(waitUntil([&] { return !tab(0)->showsDot(); }, 10000));
    EXPECT_TRUE(readFile(file()->path).contains(R"("payload":"AB")"));
}

TEST_F(CommandTabBarTest, TheSwitchWritesChangedFilesAndStoresTheSetting) {
    QTest::mouseClick(bar->autoSaveSwitch(), Qt::LeftButton);
    ASSERT_FALSE(settings->state().autoSave);
    type("AB");
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    type("CD");
    // With autosave off both files stay unsaved, which gives the switch two files to write.
    ASSERT_TRUE(store->files()[0]->changed && store->files()[1]->changed);

    QTest::mouseClick(bar->autoSaveSwitch(), Qt::LeftButton);
    EXPECT_TRUE(settings->state().autoSave);
    EXPECT_TRUE(bar->autoSaveSwitch()->isChecked());
    // Read without waiting: turning the switch on must write the files before the click returns.
    // The setting itself is stored later and is polled below.
    EXPECT_TRUE(readFile(store->files()[0]->path).contains(R"("payload":"AB")"));
    EXPECT_TRUE(readFile(store->files()[1]->path).contains(R"("payload":"CD")"));
    EXPECT_FALSE(tab(0)->showsDot());
    EXPECT_FALSE(tab(1)->showsDot());
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(settings->settingsPath()).contains(R"("autoSave":true)"); }));
}

TEST_F(CommandTabBarTest, ManyTabsScrollSidewaysAndDragWithoutSelecting) {
    // With the file opened at start-up this makes 13 tabs, more than the strip can show at once.
    for (int i = 0; i < 12; ++i) {
        QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    }
    QScrollBar* sideways = bar->strip()->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return sideways->maximum() > 0; }));
    // The new, selected last tab was scrolled into view.
    EXPECT_TRUE(waitUntil([&] { return sideways->value() == sideways->maximum(); }));

    const auto selected = file();
    CommandTab* t = bar->tabs().back();
    const QPoint from = t->rect().center();
    QTest::mousePress(t, Qt::LeftButton, {}, from);
    // Moves in two steps, as a real drag does. Pulling the tabs to the right uncovers those on the
    // left, so the scroll value falls from its maximum.
    QTest::mouseMove(t, from + QPoint(60, 0));
    QTest::mouseMove(t, from + QPoint(120, 0));
    QTest::mouseRelease(t, Qt::LeftButton, {}, from + QPoint(120, 0));
    EXPECT_LT(sideways->value(), sideways->maximum());
    EXPECT_EQ(file(), selected);
}

TEST_F(CommandTabBarTest, EveryControlIsNamedAndReachedWithTab) {
    bar->addButton()->setFocus();
    QStringList reached;
    // Notes the name of the focused control, then sends Tab to that same control, so the list
    // gives the order in which the keyboard reaches them.
    for (int i = 0; i < 4; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached << focus->accessibleName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{"Add new file", "New file", "Close file", "Autosave"}));

    // Screen readers hear tabs in a tab list, and which one is chosen.
    store->addFile(QStringLiteral("New file"));
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(tab(0));
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(tab(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->role(), QAccessible::PageTab);
    EXPECT_EQ(first->parent()->role(), QAccessible::PageTabList);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("New file (2)"));
    EXPECT_TRUE(waitUntil([&] { return second->state().selected && !first->state().selected; }));
    EXPECT_TRUE(second->state().selectable);
    // Chooses the first file again through the store, so the state must follow in both directions
    // and not just when a tab is added.
    store->selectFile(0);
    EXPECT_TRUE(waitUntil([&] { return first->state().selected && !second->state().selected; }));
}

TEST_F(CommandTabBarTest, WithNoFileOnlyTheAddButtonAndTheSwitchRemain) {
    QTest::mouseClick(tab(0)->closeButton(), Qt::LeftButton);
    // The file is unchanged, so no question opens, but its tab may vanish a little later than the
    // click.
    EXPECT_TRUE(waitUntil([&] { return bar->tabs().empty(); }));
    EXPECT_TRUE(bar->addButton()->isVisible());
    EXPECT_TRUE(bar->autoSaveSwitch()->isVisible());
    EXPECT_FALSE(editor->isEnabled());
}

}  // namespace
}  // namespace quillon::test
