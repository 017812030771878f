/*
 * Checks the view settings popup against the holder it edits: what it shows on opening, and what
 * each input changes in the holder while the dialog is still open. Tests open the popup through
 * the fixture, act on it with simulated clicks, keys or a paste, and then read the holder's
 * settings directly. A test that needs other starting values writes the settings file before
 * opening. The response limit gets the most attention, because its text is filtered to digits and
 * may exceed what an int can hold. The function that converts this text is also tested alone.
 */
#include "dialog_fixture.h"

#include "core/file_io.h"
#include "core/theme_mode.h"
#include "widgets/theme.h"
#include "widgets/theme_selector.h"
#include "pages/icon_bar/choice_box.h"
#include "widgets/toggle_switch.h"
#include "pages/icon_bar/view_popup.h"
#include "provider/view_settings_notifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace quillon::test {
namespace {

constexpr int kMaxInt = std::numeric_limits<int>::max();

class ViewPopupTest : public DialogFixture {
protected:
    ViewSettingsNotifier* holder() { return registry().read(viewSettingProvider); }
    ViewPopup* open() { return openContent(new ViewPopup(registry())); }
    // Has to be called before open(), so that the popup starts from these values. The assertion
    // inside only leaves this helper, not the calling test.
    void writeFile(const char* json) {
        ASSERT_FALSE(writeFileAtomic(appDir() + QStringLiteral("view_settings.json"), json));
    }
    // Replaces the text with key events, so the field's filtering and its edit signals work as for
    // a user. Backspace removes the selection first; with an empty text it is the only key sent,
    // which leaves the field empty.
    static void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

TEST_F(ViewPopupTest, RowsInOrderWithTheirChoicesAndTheHoldersValues) {
    ViewPopup* popup = open();
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("View Settings"));
    // What one row must look like. The items are compared for combo boxes only, and "shown" is a
    // text for boxes and fields but "on" or "off" for switches.
    struct Row {
        const char* label;
        QWidget* control;
        QStringList items;
        const char* shown;
    };
    const Row rows[] = {
        {"Timestamp:", popup->timestampBox(), {"none", "hhmmss", "hhmmssSSS", "ms"}, "hhmmss"},
        {"Rx as Hex:", popup->rxAsHexSwitch(), {}, "off"},
        {"Commands as Hex:", popup->txAsHexSwitch(), {}, "off"},
        {"Show commands:", popup->showCommandsSwitch(), {}, "off"},
        {"Show line endings:", popup->showLineEndingsSwitch(), {}, "off"},
        {"Chat Style:", popup->chatStyleSwitch(), {}, "off"},
        {"Font Size:",
         popup->fontSizeBox(),
         {"13.0 pt", "16.0 pt", "26.0 pt", "36.0 pt", "48.0 pt"},
         "13.0 pt"},
        {"Orientation:", popup->orientationBox(), {"horizontal", "vertical", "auto"}, "auto"},
        {"Response Limit:", popup->responseLimitField(), {}, "1000"},
    };
    // Below any valid position, so the first row passes even at y = 0.
    int lastY = -1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const QString label = QString::fromLatin1(row.label);
        EXPECT_EQ(controlOf(popup, label), row.control);
        EXPECT_EQ(row.control->accessibleName(), label);
        // y() is relative to the parent widget, so this compares the rows correctly only while the
        // controls share one parent.
        EXPECT_GT(row.control->y(), lastY);
        lastY = row.control->y();
        // The kind of control decides how its value is read. Anything that is neither a box nor a
        // field has to be a switch.
        if (auto* box = qobject_cast<QComboBox*>(row.control)) {
            EXPECT_EQ(itemsOf(box), row.items);
            EXPECT_EQ(box->currentText(), QString::fromLatin1(row.shown));
        } else if (auto* field = qobject_cast<QLineEdit*>(row.control)) {
            EXPECT_EQ(field->text(), QString::fromLatin1(row.shown));
            EXPECT_EQ(field->width(), 100);
        } else {
            auto* toggle = qobject_cast<ToggleSwitch*>(row.control);
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->isChecked(), QString::fromLatin1(row.shown) == u"on");
        }
    }
    EXPECT_EQ(popup->orientationBox()->toolTip(), QStringLiteral("CTRL+1 to toggle"));
    for (QLabel* label : popup->findChildren<QLabel*>()) {
        if (label->text() == u"Orientation:") {
            EXPECT_EQ(label->toolTip(), QStringLiteral("CTRL+1 to toggle"));
        }
    }
}

TEST_F(ViewPopupTest, ThemeSwitchSitsAtTheRightEndOfTheTitleAndSwitchesTheTheme) {
    ViewPopup* popup = open();
    ThemeSelector* selector = popup->themeSelector();
    const QRect title = popup->titleLabel()->geometry();
    EXPECT_GE(selector->x(), title.right());
    // The centres may differ by a few pixels, since the label and the switch have different
    // heights.
    EXPECT_LT(std::abs(selector->geometry().center().y() - title.center().y()), 12);
    // The right edge of the switch lies within 40 pixels of the popup's right edge, which leaves
    // room for a margin.
    EXPECT_GT(selector->x() + selector->width(), popup->width() - 40);
    // The starting theme is read, not assumed, so the test works from either one.
    const bool wasDark = isEffectivelyDark(registry());
    QTest::mouseClick(selector, Qt::LeftButton);
    EXPECT_EQ(isEffectivelyDark(registry()), !wasDark);
    // The setting has changed as soon as the click returns, but the frame may take it over later,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return frame.isDark() == !wasDark; }));
    EXPECT_NE(openDialog(), nullptr);
    // The open dialog takes on the new theme: its texts stay readable.
    const Theme& now = wasDark ? lightTheme() : darkTheme();
    EXPECT_EQ(popup->titleLabel()->palette().color(QPalette::WindowText), now.onSurface);
    EXPECT_EQ(popup->timestampBox()->palette().color(QPalette::Text), now.onSurface);
}

// No closing and no OK button is involved: the holder has each value right after the input that
// set it.
TEST_F(ViewPopupTest, SwitchesAndChoicesGoToTheHolderAtOnce) {
    ViewPopup* popup = open();
    QTest::mouseClick(popup->rxAsHexSwitch(), Qt::LeftButton);
    QTest::mouseClick(popup->txAsHexSwitch(), Qt::LeftButton);
    QTest::mouseClick(popup->showLineEndingsSwitch(), Qt::LeftButton);
    choose(popup->timestampBox(), QStringLiteral("ms"));
    choose(popup->fontSizeBox(), QStringLiteral("26.0 pt"));
    choose(popup->orientationBox(), QStringLiteral("vertical"));
    const ViewSettings& s = holder()->settings();
    EXPECT_TRUE(s.rxAsHex);
    EXPECT_TRUE(s.txAsHex);
    EXPECT_TRUE(s.showLineEndings);
    EXPECT_EQ(s.tsFormat, TimestampFormat::ms);
    EXPECT_EQ(s.fontSize, 26.0);
    EXPECT_EQ(s.orientation, MainWindowOrientation::vertical);
    // The changes are only in the holder so far; the file is not written while the dialog is open.
    EXPECT_FALSE(QFile::exists(appDir() + QStringLiteral("view_settings.json")));
}

// Chat style depends on shown commands: it cannot be switched on without them, and it is switched
// off together with them.
TEST_F(ViewPopupTest, ChatStyleOnlyWhileCommandsAreShown) {
    ViewPopup* popup = open();
    ToggleSwitch* chat = popup->chatStyleSwitch();
    EXPECT_FALSE(chat->isEnabled());
    // A disabled widget ignores mouse clicks, so the setting must stay off.
    QTest::mouseClick(chat, Qt::LeftButton);
    EXPECT_FALSE(holder()->settings().chatStyle);

    QTest::mouseClick(popup->showCommandsSwitch(), Qt::LeftButton);
    EXPECT_TRUE(holder()->settings().showCommands);
    EXPECT_TRUE(chat->isEnabled());
    QTest::mouseClick(chat, Qt::LeftButton);
    EXPECT_TRUE(holder()->settings().chatStyle);
    EXPECT_TRUE(chat->isChecked());

    // Hiding the commands takes the bubbles with them.
    QTest::mouseClick(popup->showCommandsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(holder()->settings().showCommands);
    // The setting itself is cleared, not just the switch greyed out, so showing the commands again
    // does not bring chat style back by itself.
    EXPECT_FALSE(holder()->settings().chatStyle);
    EXPECT_FALSE(chat->isChecked());
    EXPECT_FALSE(chat->isEnabled());
}

// Each case gives the keys typed, the text left in the field and the limit stored. Typing "12a3"
// drops the letter and leaves 123, and " 7.5" becomes 75 because the point is dropped as well. An
// empty field counts as 0.
TEST_F(ViewPopupTest, ResponseLimitFieldTakesDigitsOnly) {
    struct Case {
        const char* typed;
        const char* shown;
        int limit;
    };
    const Case cases[] = {
        {"250", "250", 250},
        {"12a3", "123", 123},
        {"-5", "5", 5},
        {" 7.5", "75", 75},
        {"", "", 0},
        {"0", "0", 0},
        {"2147483647", "2147483647", kMaxInt},
        // More than an int holds: everything, not nothing.
        {"2147483648", "2147483648", kMaxInt},
        {"99999999999999999999999", "99999999999999999999999", kMaxInt},
    };
    ViewPopup* popup = open();
    QLineEdit* field = popup->responseLimitField();
    // All cases use one popup, so each one also replaces the text and limit left by the one
    // before.
    for (const Case& c : cases) {
        retype(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(holder()->settings().responseLimit, c.limit) << c.typed;
    }
}

// Pasted text arrives in one piece instead of key by key, so "4 x 5" must be filtered to 45, not
// refused as a whole.
TEST_F(ViewPopupTest, APasteKeepsOnlyItsDigits) {
    ViewPopup* popup = open();
    QLineEdit* field = popup->responseLimitField();
    QGuiApplication::clipboard()->setText(QStringLiteral("4 x 5"));
    field->setFocus();
    field->selectAll();
    field->paste();
    EXPECT_EQ(field->text(), QStringLiteral("45"));
    EXPECT_EQ(holder()->settings().responseLimit, 45);
}

// A minus sign cannot be typed, but a negative limit read from the file is shown unchanged.
TEST_F(ViewPopupTest, NegativeLimitFromTheFileOpensAndIsKept) {
    writeFile(R"({"response_limit":-5,"font_size":14.5})");
    ViewPopup* popup = open();
    EXPECT_EQ(holder()->settings().responseLimit, -5);
    EXPECT_EQ(popup->responseLimitField()->text(), QStringLiteral("-5"));
    // A size that is not offered shows as its own entry, in its place.
    EXPECT_EQ(itemsOf(popup->fontSizeBox()),
              (QStringList{"13.0 pt", "14.5 pt", "16.0 pt", "26.0 pt", "36.0 pt", "48.0 pt"}));
    EXPECT_EQ(popup->fontSizeBox()->currentText(), QStringLiteral("14.5 pt"));
    // Other rows change without touching the limit.
    QTest::mouseClick(popup->rxAsHexSwitch(), Qt::LeftButton);
    // Sending the shown text through the digit filter again would turn -5 into 5, so a change in
    // another row must leave the limit alone.
    EXPECT_EQ(holder()->settings().responseLimit, -5);
    EXPECT_EQ(holder()->settings().fontSize, 14.5);
}

// The value decides, not the length: the last text is longer than the ten digits of the largest
// int, yet its leading zeros leave just 12. One above the largest int gives the largest int.
TEST(ResponseLimitText, Table) {
    EXPECT_EQ(responseLimitFromText(QString()), 0);
    EXPECT_EQ(responseLimitFromText(QStringLiteral("0001000")), 1000);
    EXPECT_EQ(responseLimitFromText(QStringLiteral("2147483647")), kMaxInt);
    EXPECT_EQ(responseLimitFromText(QStringLiteral("2147483648")), kMaxInt);
    EXPECT_EQ(responseLimitFromText(QStringLiteral("00000000000000000000012")), 12);
}

}  // namespace
}  // namespace quillon::test
