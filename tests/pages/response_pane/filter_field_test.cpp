/*
 * Types into the response filter field and checks that the pattern reaches the response data, that
 * a pattern which fails to compile or gives up is shown as an error, and that the switches in the
 * options popup change the data at once. The link works both ways: a pattern or option set on the
 * data appears in the field or on the switch. Each test calls `show()` before it uses `filter`.
 * Errors are checked through `showsError()` and, in most cases, through the painted underline as
 * well.
 */
#include "pages/response_pane/filter_popup.h"
#include "response_side_fixture.h"

#include "widgets/overlay_dialog.h"
#include "widgets/theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace quillon {
namespace {

using test::waitUntil;
using FilterFieldTest = test::ResponseSideTest;

// The colour of the underline, read from the painted widget.
QColor underline(ResponseFilter* filter) {
    // Positions are taken from the image and not from the widget, as the two sizes differ on a
    // scaled display. The middle of the bottom row lies on the underline.
    const QImage image = filter->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() - 1);
}

TEST_F(FilterFieldTest, EveryEditWritesTheFilterAndABadPatternShowsTheErrorColour) {
    show();
    const Theme& theme = themeOf(filter);
    QTest::keyClicks(filter->field(), "a(b");
    // Only "a" compiled; "a(" and "a(b" did not, so the data keeps the last pattern that was
    // valid.
    EXPECT_EQ(data->rxFilter(), QStringLiteral("a"));
    EXPECT_TRUE(filter->showsError());
    EXPECT_EQ(underline(filter), theme.errorText);
    // Still the error colour without the focus.
    window->lineView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !filter->field()->hasFocus(); }));
    EXPECT_EQ(underline(filter), theme.errorText);

    filter->field()->setFocus();
    // The field still holds "a(b" with the cursor at its end, so this one key completes the
    // pattern.
    QTest::keyClick(filter->field(), Qt::Key_ParenRight);
    EXPECT_EQ(data->rxFilter(), QStringLiteral("a(b)"));
    EXPECT_FALSE(filter->showsError());
    EXPECT_NE(underline(filter), theme.errorText);
}

// A pattern that compiles but backtracks past its work limit on some line
// hides that line, and the field says so in its error colour until a
// pattern that does not give up is in force.
TEST_F(FilterFieldTest, APatternThatGivesUpOnALineShowsTheErrorColour) {
    show();
    const Theme& theme = themeOf(filter);
    // The three lines cover the three outcomes of "(a+)+$". Thirty a's before a "b" can be split
    // in about 2^29 ways before the match fails, which exceeds the limit; "aaaa" matches at once;
    // "ok" fails at once. Only index 1 passes.
    receive(QByteArray(30, 'a') + "b\r" + "aaaa\r" + "ok\r");
    QTest::keyClicks(filter->field(), "(a+)+$");
    EXPECT_EQ(data->rxFilter(), QStringLiteral("(a+)+$"));
    ASSERT_TRUE(waitUntil([&] { return filter->showsError(); }));
    EXPECT_EQ(underline(filter), theme.errorText);
    EXPECT_FALSE(filter->field()->toolTip().isEmpty());
    EXPECT_EQ(data->completePassingIndices(false), std::vector<quint32>{1});

    filter->field()->selectAll();
    QTest::keyClicks(filter->field(), "ok");
    ASSERT_TRUE(waitUntil([&] { return !filter->showsError(); }));
    EXPECT_NE(underline(filter), theme.errorText);
    EXPECT_TRUE(filter->field()->toolTip().isEmpty());
}

TEST_F(FilterFieldTest, AFieldBuiltAnewShowsTheActivePattern) {
    // Set before `show()`, so the field has to pick the pattern up from the data.
    data->setRxFilter(QStringLiteral("ok|0D"));
    show();
    EXPECT_EQ(filter->field()->text(), QStringLiteral("ok|0D"));
    EXPECT_FALSE(filter->showsError());
    EXPECT_EQ(filter->field()->placeholderText(), QStringLiteral("Filter"));
}

TEST_F(FilterFieldTest, TheOptionsDialogSwitchesWriteAtOnce) {
    show();
    data->setRxFilter(QStringLiteral("ok"));
    receive("OK\rok\r");
    bool checked = false;
    QPointer<FilterPopup> popup;
    // Has to be queued before the click below, which returns only once the dialog is closed. The
    // checks run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        popup = ui.frame->findChild<FilterPopup*>();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->caseSensitiveSwitch()->isChecked());
        EXPECT_FALSE(popup->unicodeSwitch()->isChecked());
        EXPECT_FALSE(popup->dotAllSwitch()->isChecked());
        EXPECT_EQ(popup->caseSensitiveSwitch()->accessibleName(), QStringLiteral("Case sensitive"));
        QTest::mouseClick(popup->caseSensitiveSwitch(), Qt::LeftButton);
        EXPECT_FALSE(data->isFilterCaseSensitive());
        QTest::mouseClick(popup->dotAllSwitch(), Qt::LeftButton);
        EXPECT_TRUE(data->isFilterDotAll());
        // A change made elsewhere shows on the switch.
        data->setFilterDotAll(false);
        EXPECT_FALSE(popup->dotAllSwitch()->isChecked());
        checked = true;
        const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            ui.frame->grab().save(folder + QStringLiteral("/filter_popup.png"));
        }
        // Ends the dialog, which lets the click that opened it return.
        closeTopDialog(filter);
    });
    QTest::mouseClick(filter->optionsButton(), Qt::LeftButton);  // returns when closed
    // A failed ASSERT inside the lambda leaves only the lambda, so this flag proves that its
    // checks ran through.
    ASSERT_TRUE(checked);
    EXPECT_TRUE(!popup || !popup->isVisible());
    ASSERT_TRUE(settled(2));  // case-insensitive now: both lines pass
}

}  // namespace
}  // namespace quillon
