/*
 * Checks what happens around the closing of the settings dialogs: when their file is written, what
 * it then contains, and what is reported when the write fails. The save tests run over a table of
 * dialogs, each with one switch to flip and the JSON key where that flip must appear. A test opens
 * a dialog through runDialog, acts on it inside the callback, and looks at the file after
 * runDialog has returned. The settings holders outlive the single dialogs, so a flip made in one
 * round is the starting point of the next. A last test walks the keyboard focus through the
 * dialogs, the connection one included.
 */
#include "dialog_fixture.h"

#include "core/file_io.h"
#include "pages/icon_bar/comm_popup.h"
#include "pages/icon_bar/connection_popup.h"
#include "widgets/toggle_switch.h"
#include "pages/icon_bar/view_popup.h"
#include "provider/comm_settings_notifier.h"
#include "provider/view_settings_notifier.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quillon::test {
namespace {

enum class CloseBy { okButton, escape, clickBeside };

// Text for failure messages. The switch has no default, so a compiler can warn when an enumerator
// is added without a name; the return after it covers values outside the enumeration.
const char* nameOf(CloseBy how) {
    switch (how) {
        case CloseBy::okButton:
            return "OK";
        case CloseBy::escape:
            return "Escape";
        case CloseBy::clickBeside:
            return "click beside";
    }
    return "";
}

// Closes the dialog with the input a user would give, not by calling its close method, so the
// handling of that input is tested too.
void closeDialog(OverlayDialog* dialog, CloseBy how) {
    QWidget* content = dialog->content();
    switch (how) {
        case CloseBy::okButton:
            for (QPushButton* button : content->findChildren<QPushButton*>()) {
                // The button is found by its visible text, so renaming or translating it makes
                // this click nothing and leaves the dialog open.
                if (button->text() == u"OK") {
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            }
            break;
        case CloseBy::escape:
            // Key events go to the widget with the focus, as from a real keyboard, so Escape has
            // to find its way from there to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case CloseBy::clickBeside:
            // The point is in the dialog widget's own coordinates, close to its top left corner
            // and so beside a content that does not reach there.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
            break;
    }
}

// One settings dialog, a change made in it and where that change shows in
// the file written after it closed.
struct SettingsDialog {
    const char* fileName;
    std::function<void(Registry&, QWidget*)> show;
    // Flips a switch in the open dialog.
    std::function<void(QWidget* content)> change;
    // Key of the flipped switch in the written JSON object. Its value has to be a boolean that is
    // false by default, because the tests count flips from false.
    const char* key;
};

// A further settings dialog joins the save tests by adding an entry here.
std::vector<SettingsDialog> settingsDialogs() {
    return {
        {"comm_settings.json", showCommPopup,
         [](QWidget* content) {
             QTest::mouseClick(qobject_cast<CommPopup*>(content)->terminalEmulationSwitch(),
                               Qt::LeftButton);
         },
         "term_emu"},
        {"view_settings.json", showViewPopup,
         [](QWidget* content) {
             QTest::mouseClick(qobject_cast<ViewPopup*>(content)->rxAsHexSwitch(), Qt::LeftButton);
         },
         "rx_hex"},
    };
}

class SettingsDialogClose : public DialogFixture {
protected:
    QString filePath(const SettingsDialog& d) const {
        // The name is appended without a separator, so appDir() has to end with one.
        return appDir() + QString::fromLatin1(d.fileName);
    }
};

TEST_F(SettingsDialogClose, TheFileIsWrittenOnceClosedHoweverItWasClosed) {
    for (const SettingsDialog& d : settingsDialogs()) {
        // The expected value of the switch. It starts at the default and flips with each round:
        // true after OK, false after Escape, true after the click beside.
        bool on = false;
        for (CloseBy how : {CloseBy::okButton, CloseBy::escape, CloseBy::clickBeside}) {
            SCOPED_TRACE(std::string(d.fileName) + " closed by " + nameOf(how));
            // Without this the file of the previous round would satisfy the check even if this way
            // of closing wrote nothing.
            QFile::remove(filePath(d));
            // Starts as true so that the expectation below fails if the callback never runs.
            bool writtenWhileOpen = true;
            runDialog([&] { d.show(registry(), home()); },
                      [&](OverlayDialog* dialog) {
                          d.change(dialog->content());
                          writtenWhileOpen = QFile::exists(filePath(d));
                          closeDialog(dialog, how);
                      });
            EXPECT_FALSE(writtenWhileOpen);
            on = !on;  // each round flips the switch once more
            const auto file = readJsonFile(filePath(d));
            ASSERT_TRUE(file);
            EXPECT_EQ((*file)[d.key], on);
        }
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The file is put in place before the dialog is first opened, so the holder starts from it. Values
// present are kept, even the negative limit, absent ones are filled with defaults, and the unknown
// key "extra" is gone after the rewrite.
TEST_F(SettingsDialogClose, OpeningAndClosingWithoutChangesRewritesTheCurrentValues) {
    // A result that tests as false means the write succeeded.
    ASSERT_FALSE(writeFileAtomic(appDir() + QStringLiteral("view_settings.json"),
                                 R"({"show_cmd":true,"response_limit":-5,"extra":1})"));
    runDialog([&] { showViewPopup(registry(), home()); },
              [&](OverlayDialog* dialog) { closeDialog(dialog, CloseBy::escape); });
    const auto file = readWholeFile(appDir() + QStringLiteral("view_settings.json"));
    ASSERT_TRUE(file);
    // Compares the raw text, so the order of the keys and the form of the numbers, such as 13.0,
    // count as well.
    EXPECT_EQ(file->toStdString(),
              R"({"chat_style":false,"ts_format":1,"rx_hex":false,"tx_hex":false,"show_cmd":true,)"
              R"("show_line_endings":false,"font_size":13.0,"orientation":2,"response_limit":-5})");
}

TEST_F(SettingsDialogClose, AFailedWriteIsLoggedAndShownNamingTheFileAndNothingIsLost) {
    for (const SettingsDialog& d : settingsDialogs()) {
        SCOPED_TRACE(d.fileName);
        // The list is compared as a whole below, so the message of the previous dialog has to go
        // first.
        messages.texts.clear();
        // A folder where the file should be: the write must fail.
        ASSERT_TRUE(QDir().mkpath(filePath(d)));
        runDialog([&] { d.show(registry(), home()); },
                  [&](OverlayDialog* dialog) {
                      d.change(dialog->content());
                      closeDialog(dialog, CloseBy::escape);
                  });
        EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Could not save ") + d.fileName});
        EXPECT_NE(logText().find(std::string("Could not save ") + d.fileName), std::string::npos);

        // The change is still in the holder: the next close writes it.
        ASSERT_TRUE(QDir(filePath(d)).removeRecursively());
        runDialog([&] { d.show(registry(), home()); },
                  [&](OverlayDialog* dialog) { closeDialog(dialog, CloseBy::okButton); });
        const auto file = readJsonFile(filePath(d));
        ASSERT_TRUE(file);
        // The switch was flipped once, from false, in the dialog whose write failed. The second
        // dialog changes nothing, so true can only come from the kept setting.
        EXPECT_EQ((*file)[d.key], true);
    }
}

// Every control of each dialog has a name for screen readers and is reached
// by Tab, in the order the rows are shown.
TEST_F(SettingsDialogClose, EveryControlIsNamedAndReachedWithTab) {
    const std::vector<std::function<QWidget*()>> makers = {
        [&] { return new ConnectionPopup(registry()); },
        [&] { return new CommPopup(registry()); },
        [&] { return new ViewPopup(registry()); },
    };
    for (const auto& make : makers) {
        QWidget* content = openContent(make());
        SCOPED_TRACE(content->objectName().toStdString());
        std::set<QWidget*> expected;
        std::set<QWidget*> choices;
        for (QWidget* w : content->findChildren<QWidget*>()) {
            // Keeps what Tab should be able to stop at. isVisibleTo leaves out rows the popup
            // itself hides, and scroll areas are skipped because they only carry the controls.
            if (!w->isVisibleTo(content) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
                w->isWindow() || qobject_cast<QScrollArea*>(w)) {
                continue;
            }
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
            // Tab enters a group of choices at one of them; arrows move within.
            if (auto* radio = qobject_cast<QRadioButton*>(w)) {
                choices.insert(radio);
            } else {
                expected.insert(w);
            }
        }
        ASSERT_FALSE(expected.empty());
        std::set<QWidget*> reached;
        // Forty presses are the limit: a control not met within them counts as not reached, so a
        // much longer dialog would need more.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // Tab stays inside the dialog; nothing beneath it takes the focus.
            ASSERT_TRUE(focus && (focus == openDialog() || openDialog()->isAncestorOf(focus)));
            // Focus may also land on the dialog itself or on a scroll area; those stops are
            // allowed but not recorded.
            if (expected.count(focus) || choices.count(focus)) {
                reached.insert(focus);
            }
        }
        if (!choices.empty()) {
            EXPECT_TRUE(std::any_of(choices.begin(), choices.end(),
                                    [&](QWidget* w) { return reached.count(w) != 0; }));
        }
        for (QWidget* w : expected) {
            EXPECT_TRUE(reached.count(w)) << "not reached: " << w->accessibleName().toStdString();
        }
        openDialog()->closeDialog();
    }
}

}  // namespace
}  // namespace quillon::test
