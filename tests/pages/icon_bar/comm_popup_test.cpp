/*
 * Drives the communication settings dialog with simulated mouse and key input and compares what
 * its controls show with the settings holder and the files on disk. The popup and the tests reach
 * the holder through the same registry, so a choice made in the dialog can be read back at once
 * from holder(). Tests that need a stored file or the dark theme put it in place before open(),
 * because they check the state the dialog starts with. Without a stored file the expected values
 * are the defaults.
 */
#include "dialog_fixture.h"

#include "core/file_io.h"
#include "core/theme_mode.h"
#include "pages/icon_bar/choice_box.h"
#include "pages/icon_bar/comm_popup.h"
#include "provider/comm_settings_notifier.h"
#include "provider/terminal_model.h"
#include "provider/terminal_settings_notifier.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// GoogleTest builds a new fixture for every test, so a setting changed in one test does not reach
// the next.
class CommPopupTest : public DialogFixture {
protected:
    CommSettingsNotifier* holder() { return registry().read(commSettingProvider); }
    CommPopup* open() { return openContent(new CommPopup(registry())); }
    // Call it before the first holder() or open() of a test, so the holder finds the values when
    // it is made. The result of the write converts to false on success, hence ASSERT_FALSE. A
    // fatal failure here leaves only this helper, and the calling test runs on.
    void writeFile(const char* json) {
        ASSERT_FALSE(writeFileAtomic(appDir() + QStringLiteral("comm_settings.json"), json));
    }
};

// The order of the table is part of the check: each control must lie lower than the one listed
// before it.
TEST_F(CommPopupTest, RowsInOrderWithTheirChoicesAndTheHoldersValues) {
    CommPopup* popup = open();
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Communication Settings"));
    const QStringList endings{"NONE", "LF", "CR", "CRLF"};
    struct Row {
        const char* label;
        QWidget* control;
        QStringList items;  // empty for a switch
        // For a switch "on" means checked, and other text means unchecked.
        const char* shown;
    };
    const Row rows[] = {
        {"Tx Line Ending:", popup->txLineEndingBox(), endings, "CR"},
        {"Rx Line Ending:", popup->rxLineEndingBox(), endings, "CR"},
        {"Rx Timeout:",
         popup->rxTimeoutBox(),
         {"0 ms", "10 ms", "50 ms", "100 ms", "500 ms", "1000 ms"},
         "50 ms"},
        {"Auto-Reconnect:", popup->autoReconnectSwitch(), {}, "on"},
        {"Reconnect Timeout:",
         popup->reconnectTimeoutBox(),
         {"10 ms", "50 ms", "100 ms", "1000 ms"},
         "10 ms"},
        {"Full Terminal Emulation:", popup->terminalEmulationSwitch(), {}, "off"},
        {"Text Encoding:", popup->textEncodingBox(), {"Latin-1", "UTF-8"}, "Latin-1"},
    };
    // Lets the first row pass even at y 0. Since y() is relative to the parent widget, the
    // comparison holds only while the controls share one parent.
    int lastY = -1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const QString label = QString::fromLatin1(row.label);
        // Follows the label's buddy, so a missing label, an unset buddy or a buddy in another row
        // fails here.
        EXPECT_EQ(controlOf(popup, label), row.control);
        EXPECT_EQ(row.control->accessibleName(), label);
        EXPECT_GT(row.control->y(), lastY);
        lastY = row.control->y();
        // The type of the control chooses the check: a combo box is compared by entries and
        // current text, anything else has to be a ToggleSwitch.
        if (auto* box = qobject_cast<QComboBox*>(row.control)) {
            EXPECT_EQ(itemsOf(box), row.items);
            EXPECT_EQ(box->currentText(), QString::fromLatin1(row.shown));
        } else {
            auto* toggle = qobject_cast<ToggleSwitch*>(row.control);
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->isChecked(), QString::fromLatin1(row.shown) == u"on");
        }
    }
    const QString tip = QStringLiteral(
        "The time between received bytes, in which they are interpreted as one line");
    EXPECT_EQ(popup->rxTimeoutBox()->toolTip(), tip);
    // The hint belongs on the label as well as on the box, so hovering over either one explains
    // the row.
    for (QLabel* label : popup->findChildren<QLabel*>()) {
        if (label->text() == u"Rx Timeout:") {
            EXPECT_EQ(label->toolTip(), tip);
        }
    }
}

TEST_F(CommPopupTest, ChoicesGoToTheHolderAtOnce) {
    CommPopup* popup = open();
    int notifications = 0;
    // The popup is the context object, so Qt drops the connection, and with it the reference to
    // the local counter, if the popup is destroyed first.
    QObject::connect(holder(), &Notifier::changed, popup, [&] { ++notifications; });

    choose(popup->txLineEndingBox(), QStringLiteral("CRLF"));
    EXPECT_EQ(holder()->settings().txLineEnding, LineEnding::crlf);
    choose(popup->reconnectTimeoutBox(), QStringLiteral("1000 ms"));
    EXPECT_EQ(holder()->settings().reconnectTimeout, 1000);
    QTest::mouseClick(popup->autoReconnectSwitch(), Qt::LeftButton);
    EXPECT_FALSE(holder()->settings().autoReconnect);
    // The other switch was clicked; this one takes the keyboard path, which must reach the holder
    // too.
    popup->terminalEmulationSwitch()->setFocus();
    QTest::keyClick(popup->terminalEmulationSwitch(), Qt::Key_Space);
    EXPECT_TRUE(holder()->settings().terminalEmulation);
    // Two drop-down choices and two switches make four changes. The exact count also catches a
    // control that reports one choice twice.
    EXPECT_EQ(notifications, 4);
    // Nothing reaches the file while the dialog is open.
    EXPECT_FALSE(QFile::exists(appDir() + QStringLiteral("comm_settings.json")));
}

// The text encoding lives in a file of its own, written when it is chosen;
// comm_settings.json keeps its keys.
TEST_F(CommPopupTest, TheTextEncodingIsChosenWithTheKeyboardAndKeptApart) {
    CommPopup* popup = open();
    ChoiceBox* box = popup->textEncodingBox();
    EXPECT_EQ(box->toolTip(), QStringLiteral("How the terminal reads received bytes beyond ASCII"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);  // opens the list
    ASSERT_TRUE(waitUntil([&] { return box->view()->isVisible(); }));
    // Latin-1 is the current entry and UTF-8 the next, so one step down is enough.
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !box->view()->isVisible(); }));
    // The choice must arrive in two places: the stored setting and the terminal model that is
    // already running.
    EXPECT_EQ(registry().read(terminalSettingsProvider)->settings().encoding,
              TerminalEncoding::utf8);
    EXPECT_TRUE(registry().read(terminalProvider)->value()->isUtf8());
    QFile file(appDir() + QStringLiteral("terminal_settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as raw text, so an additional key or a change in spacing fails too. UTF-8 is stored
    // as 1.
    EXPECT_EQ(file.readAll(), R"({"encoding":1})");
    EXPECT_FALSE(QFile::exists(appDir() + QStringLiteral("comm_settings.json")));

    choose(box, QStringLiteral("Latin-1"));
    EXPECT_EQ(registry().read(terminalSettingsProvider)->settings().encoding,
              TerminalEncoding::latin1);
    EXPECT_EQ(box->currentText(), QStringLiteral("Latin-1"));
}

TEST_F(CommPopupTest, RxTimeoutOnlyOpensWhileTheReceiveLineEndingIsNone) {
    CommPopup* popup = open();
    // The default CR is the precondition for the disabled box checked next.
    ASSERT_EQ(holder()->settings().rxLineEnding, LineEnding::cr);
    EXPECT_FALSE(popup->rxTimeoutBox()->isEnabled());
    EXPECT_EQ(popup->rxTimeoutBox()->currentText(), QStringLiteral("50 ms"));
    choose(popup->rxLineEndingBox(), QStringLiteral("NONE"));
    EXPECT_EQ(holder()->settings().rxLineEnding, LineEnding::none);
    EXPECT_TRUE(popup->rxTimeoutBox()->isEnabled());
    choose(popup->rxTimeoutBox(), QStringLiteral("500 ms"));
    EXPECT_EQ(holder()->settings().rxTimeout, 500);
    choose(popup->rxLineEndingBox(), QStringLiteral("LF"));
    EXPECT_FALSE(popup->rxTimeoutBox()->isEnabled());
    // Disabling the box does not reset it: the 500 ms chosen while it was enabled is still shown.
    EXPECT_EQ(popup->rxTimeoutBox()->currentText(), QStringLiteral("500 ms"));
}

TEST_F(CommPopupTest, AStoredTimeOutOutsideTheChoicesShowsAsAnExtraEntryAndStays) {
    // The holder is made after the file, as at start-up.
    writeFile(R"({"rx_line_ending":0,"rx_timeout":20,"recon_timeout":5000})");
    CommPopup* popup = open();
    EXPECT_EQ(holder()->settings().rxTimeout, 20);
    // The extra entry is placed by value, not appended: 20 goes between 10 and 50, while 5000
    // below exceeds the offered values and so comes last.
    EXPECT_EQ(itemsOf(popup->rxTimeoutBox()),
              (QStringList{"0 ms", "10 ms", "20 ms", "50 ms", "100 ms", "500 ms", "1000 ms"}));
    EXPECT_EQ(popup->rxTimeoutBox()->currentText(), QStringLiteral("20 ms"));
    EXPECT_EQ(itemsOf(popup->reconnectTimeoutBox()),
              (QStringList{"10 ms", "50 ms", "100 ms", "1000 ms", "5000 ms"}));
    EXPECT_EQ(popup->reconnectTimeoutBox()->currentText(), QStringLiteral("5000 ms"));
    // Another row's change keeps the stored value where it is.
    choose(popup->txLineEndingBox(), QStringLiteral("LF"));
    EXPECT_EQ(holder()->settings().rxTimeout, 20);
    EXPECT_EQ(popup->rxTimeoutBox()->currentText(), QStringLiteral("20 ms"));
    // Choosing a listed value leaves the list as offered.
    choose(popup->rxTimeoutBox(), QStringLiteral("100 ms"));
    EXPECT_EQ(holder()->settings().rxTimeout, 100);
    // The 20 ms entry existed only to show the stored value, so it goes once another value is
    // chosen.
    EXPECT_EQ(itemsOf(popup->rxTimeoutBox()),
              (QStringList{"0 ms", "10 ms", "50 ms", "100 ms", "500 ms", "1000 ms"}));
}

TEST_F(CommPopupTest, OpenedInTheDarkThemeItIsDrawnInIt) {
    registry().read(themeProvider)->setValue(ThemeMode::dark);
    // The frame takes up the theme change on its own time; opening earlier could build the dialog
    // in the light colours.
    ASSERT_TRUE(waitUntil([&] { return frame.isDark(); }));
    CommPopup* popup = open();
    const Theme& dark = darkTheme();
    EXPECT_EQ(popup->titleLabel()->palette().color(QPalette::WindowText), dark.onSurface);
    EXPECT_EQ(popup->txLineEndingBox()->palette().color(QPalette::Text), dark.onSurface);
    const QImage picture = popup->grab().toImage();
    // Samples the middle of the top edge, four pixels down, where bare card background is expected
    // rather than text or a rounded corner.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 4), dark.surface);
}

}  // namespace
}  // namespace quillon::test
