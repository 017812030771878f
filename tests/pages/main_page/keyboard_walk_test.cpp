// Every dialog and panel of the window, walked as a keyboard and screen
// reader user does: the dialog is named by its title, the focus starts on a
// named control, Tab reaches each control in the order it is seen, and each
// button does the same for a click, Space, Enter and its accessibility
// action, Enter never reaching the form around a focused button.

#include "page_fixture.h"
#include "pages/command_pane/command_editor.h"
#include "pages/main_page.h"
#include "pages/response_pane/response_window.h"
#include "pages/response_pane/tag_panel.h"
#include "pages/response_pane/traffic_view.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "provider/tag_tally_notifier.h"
#include "support/activation.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme_selector.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace quillon {
namespace {

using test::activate;
using test::Activation;
using test::activationName;
using test::PageFixture;
using test::waitUntil;

QAbstractButton* named(QWidget* root, const QString& name) {
    for (QAbstractButton* b : root->window()->findChildren<QAbstractButton*>()) {
        if (b->accessibleName() == name && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

// Runs `body` while the dialog that `open` brings up is on show (it runs a
// loop of its own), then closes it if the body left it open.
void withDialog(MainPage& page, const std::function<void()>& open,
                const std::function<void(OverlayDialog*)>& body) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (OverlayDialog* dialog = OverlayDialog::top(&page)) {
            poll.stop();
            body(dialog);
            ran = true;
            closeTopDialog(&page);
        }
    });
    poll.start();
    open();
    EXPECT_TRUE(waitUntil([&] { return ran; }));
    poll.stop();
    EXPECT_TRUE(waitUntil([&] { return OverlayDialog::top(&page) == nullptr; }));
}

QRect onScreen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Reading order: a later row, or further right on the same row.
bool readsAfter(const QWidget* a, const QWidget* b) {
    const QRect ra = onScreen(a);
    const QRect rb = onScreen(b);
    const bool sameRow = (rb.center().y() >= ra.top() && rb.center().y() <= ra.bottom()) ||
                         (ra.center().y() >= rb.top() && ra.center().y() <= rb.bottom());
    return sameRow ? rb.left() > ra.left() : rb.center().y() > ra.center().y();
}

std::string describe(const QWidget* w) {
    return (w->metaObject()->className() + QStringLiteral(" '") + w->accessibleName() +
            QStringLiteral("'"))
        .toStdString();
}

// Presses Tab from the focus until it comes round: the stops, in order.
QList<QWidget*> tabCycle() {
    QList<QWidget*> seen;
    for (int i = 0; i < 60; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from) {
            break;
        }
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now) {
            break;
        }
        if (seen.contains(now)) {
            return seen.mid(seen.indexOf(now));
        }
        seen.append(now);
    }
    ADD_FAILURE() << "Tab never came round";
    return seen;
}

// What a dialog must be for a keyboard and a screen reader.
void expectWalkable(OverlayDialog* dialog, const QString& title, bool focusOnAControl) {
    EXPECT_EQ(dialog->accessibleName(), title);
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(first)) << describe(first);
    EXPECT_FALSE(first->accessibleName().isEmpty()) << describe(first);
    if (focusOnAControl) {
        EXPECT_NE(first->focusPolicy() & Qt::TabFocus, 0) << describe(first);
        EXPECT_NE(first, dialog->content()) << describe(first);
    }

    QList<QWidget*> cycle = tabCycle();
    ASSERT_FALSE(cycle.isEmpty());
    // Tab stays in the dialog and stops at every control a person can use;
    // of a group of choices, at the chosen one (arrows move within it).
    for (QWidget* stop : cycle) {
        EXPECT_TRUE(dialog->isAncestorOf(stop)) << describe(stop);
        EXPECT_FALSE(stop->accessibleName().isEmpty()) << describe(stop);
    }
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const auto* radio = qobject_cast<QRadioButton*>(w);
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            !(radio && !radio->isChecked())) {
            EXPECT_TRUE(cycle.contains(w)) << "Tab never reaches " << describe(w);
        }
    }
    // In the order they are seen, from the top left round to it again.
    qsizetype start = 0;
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        if (readsAfter(cycle[i], cycle[start])) {
            start = i;  // seen before the one taken so far
        }
    }
    std::rotate(cycle.begin(), cycle.begin() + start, cycle.end());
    for (qsizetype i = 0; i + 1 < cycle.size(); ++i) {
        EXPECT_TRUE(readsAfter(cycle[i], cycle[i + 1]))
            << describe(cycle[i]) << " then " << describe(cycle[i + 1]);
    }
}

class KeyboardWalk : public ::testing::Test {
protected:
    KeyboardWalk() : page(f.show()) {}

    void openBy(const char* opener) { activate(named(&page, opener), Activation::click); }

    PageFixture f;
    MainPage& page;
};

TEST_F(KeyboardWalk, EachSettingsDialogIsNamedAndWalkedInTheOrderSeen) {
    const std::pair<const char*, const char*> dialogs[] = {
        {"View settings", "View Settings"},
        {"Communication settings", "Communication Settings"},
        {"Connection settings", "Connection Settings"},
        {"Filter settings", "Filter settings"},
    };
    for (const auto& [opener, title] : dialogs) {
        SCOPED_TRACE(title);
        withDialog(
            page, [&] { openBy(opener); },
            [&](OverlayDialog* dialog) { expectWalkable(dialog, title, false); });
    }
}

TEST_F(KeyboardWalk, TheCloseQuestionIsNamedAndStartsOnItsFirstAnswer) {
    f.registry->read(programSettingsProvider)->changeAutoSave(false);
    activate(named(&page, "Add new file"), Activation::click);
    auto* commands = f.registry->read(commandProvider);
    ASSERT_TRUE(waitUntil([&] { return commands->selectedFile() != nullptr; }));
    auto* editor = page.findChild<CommandEditor*>();
    editor->setFocus();
    QTest::keyClicks(editor, "ver");
    QAbstractButton* close = nullptr;
    for (QAbstractButton* b : page.findChildren<QAbstractButton*>()) {
        close = b->accessibleName() == QLatin1String("Close file") ? b : close;
    }
    ASSERT_NE(close, nullptr);
    withDialog(
        page, [&] { close->click(); },
        [&](OverlayDialog* dialog) {
            expectWalkable(dialog, "This file has unsaved changes!", true);
            EXPECT_EQ(dialog->accessibleDescription(),
                      "Do you want to save the changes before closing the file?");
        });
    // Dismissed: the file stays open.
    EXPECT_NE(commands->selectedFile(), nullptr);
}

// Enter on the focused button is the button's; in Connection Settings it
// neither saves nor closes, as Enter in a field there does.
TEST_F(KeyboardWalk, ButtonsInDialogsDoTheSameEveryWay) {
    struct Row {
        const char* opener;
        const char* before;  // clicked first, when not null
        const char* button;
        bool closes;
    };
    const Row rows[] = {
        {"View settings", nullptr, "OK", true},
        {"Communication settings", nullptr, "OK", true},
        {"Connection settings", nullptr, "Serial", false},
        {"Connection settings", "Serial", "Scan Ports", false},
        {"Connection settings", "Serial", "TCP", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        for (Activation way : test::allActivations()) {
            SCOPED_TRACE(activationName(way));
            withDialog(
                page, [&] { openBy(row.opener); },
                [&](OverlayDialog* dialog) {
                    if (row.before) {
                        activate(named(dialog, row.before), Activation::click);
                    }
                    QAbstractButton* button = named(dialog, row.button);
                    ASSERT_NE(button, nullptr);
                    ASSERT_FALSE(button->isChecked());
                    bool clicked = false;
                    QObject::connect(button, &QAbstractButton::clicked, [&] { clicked = true; });
                    activate(button, way);
                    if (row.closes) {
                        EXPECT_TRUE(waitUntil([&] { return !dialog->isOpen(); }));
                        return;
                    }
                    // A choice is chosen (the screen reader's "Toggle" does
                    // not click); a button is pressed.
                    EXPECT_TRUE(waitUntil(
                        [&] { return button->isCheckable() ? button->isChecked() : clicked; }));
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(dialog->isOpen());
                });
        }
    }
}

TEST_F(KeyboardWalk, TheThemeSwitchFlipsEveryWayAndShowsTheFocus) {
    withDialog(
        page, [&] { openBy("View settings"); },
        [&](OverlayDialog* dialog) {
            auto* selector = dialog->findChild<ThemeSelector*>();
            ASSERT_NE(selector, nullptr);
            for (Activation way : test::allActivations()) {
                SCOPED_TRACE(activationName(way));
                const auto before = selector->picture();
                activate(selector, way);
                EXPECT_TRUE(waitUntil([&] { return selector->picture() != before; }));
            }
            // The same switch, with and without the focus, looks different.
            selector->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return selector->hasFocus(); }));
            const QImage focused = selector->grab().toImage();
            named(dialog, "OK")->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return !selector->hasFocus(); }));
            EXPECT_NE(selector->grab().toImage(), focused);
        });
}

// The panel's controls come right after the lines above them, and before
// the status bar's; its buttons take Enter as they take the other ways.
TEST_F(KeyboardWalk, TheTagPanelFollowsTheLinesAndItsButtonsActEveryWay) {
    f.registry->read(tagSettingsProvider)->setPanelVisible(true);
    auto* window = page.findChild<ResponseWindow*>();
    ASSERT_TRUE(waitUntil([&] { return window->tagPanel() && window->tagPanel()->isVisible(); }));
    TagPanel* panel = window->tagPanel();

    QWidget* lines = window->currentView();
    lines->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return lines->hasFocus(); }));
    QList<QWidget*> stops;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.append(QApplication::focusWidget());
    }
    const QList<QWidget*> expected{panel->patternField(), panel->clearButton(),
                                   panel->exportButton(), panel->table()};
    // The splitter between them may come first: it sits between them too.
    const qsizetype at = stops.indexOf(panel->patternField());
    ASSERT_GE(at, 0) << "Tab from the lines never reaches the tag pattern";
    EXPECT_LE(at, 1);
    EXPECT_EQ(stops.mid(at, expected.size()), expected);

    auto* tally = f.registry->read(tagTallyProvider);
    for (Activation way : test::allActivations()) {
        SCOPED_TRACE(activationName(way));
        int resets = 0;
        auto c = QObject::connect(tally, &TagTallyNotifier::tallyReset, [&] { ++resets; });
        activate(panel->clearButton(), way);
        EXPECT_TRUE(waitUntil([&] { return resets > 0; }));
        QObject::disconnect(c);

        const std::size_t asked = f.platform.dialogs->calls.size();
        activate(panel->exportButton(), way);
        EXPECT_TRUE(waitUntil([&] { return f.platform.dialogs->calls.size() == asked + 1; }));
    }
}

// Tab types spaces; Control+Tab and Control+Shift+Tab leave, as it says.
TEST_F(KeyboardWalk, ControlTabLeavesTheCommandEditorBothWays) {
    activate(named(&page, "Add new file"), Activation::click);
    auto* editor = page.findChild<CommandEditor*>();
    ASSERT_TRUE(waitUntil([&] { return editor->isEnabled(); }));
    editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    EXPECT_TRUE(editor->accessibleDescription().contains("Control+Tab"));
    EXPECT_TRUE(editor->accessibleDescription().contains("Control+Shift+Tab"));

    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(editor->toPlainText().startsWith("  "));

    QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, editor);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->accessibleName().isEmpty());

    editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    const QString text = editor->toPlainText();
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget* previous = QApplication::focusWidget();
    EXPECT_NE(previous, editor);
    EXPECT_NE(previous, next);
    EXPECT_EQ(editor->toPlainText(), text);

    // Back again with plain Tab from there, as a person would go on.
    QTest::keyClick(previous, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

// The magnifier is a picture: nothing in the filter offers a press that
// does nothing; the one button there opens the filter settings.
TEST_F(KeyboardWalk, TheFilterOffersNoButtonButItsSettings) {
    QWidget* filter = page.findChild<QWidget*>(QStringLiteral("responseFilter"));
    ASSERT_NE(filter, nullptr);
    QStringList pressable;
    std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* iface) {
        if (!iface) {
            return;
        }
        if (iface->actionInterface() && iface->actionInterface()->actionNames().contains(
                                            QAccessibleActionInterface::pressAction())) {
            pressable.append(iface->text(QAccessible::Name));
        }
        for (int i = 0; i < iface->childCount(); ++i) {
            visit(iface->child(i));
        }
    };
    visit(QAccessible::queryAccessibleInterface(filter));
    EXPECT_EQ(pressable, QStringList{"Filter settings"});
}

}  // namespace
}  // namespace quillon
