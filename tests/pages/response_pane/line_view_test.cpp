/*
 * Feeds bytes, keys and mouse events to the received-lines view, the filter field above it and the
 * chat view, then checks the shown text, scrolling, selection, painted pixels and accessibility
 * tree. Received bytes go into the data holder at once, pass the filter's index and reach the view
 * on a later refresh. A test therefore calls settled() with the row count it expects, or polls
 * with waitUntil(), before it reads the screen. show() creates the field and the window, so
 * lines(), filter and window can be used only after it, while settings may be changed before or
 * after.
 */
#include "response_side_fixture.h"

#include "core/theme_mode.h"
#include "pages/response_pane/chat_view.h"
#include "provider/line_renderer.h"
#include "support/paint_counter.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace quillon {
namespace {

using test::pixelsOf;

using test::waitUntil;

// ---- Which lines are shown ----

struct LimitCase {
    const char* name;
    int limit;
    // Rows expected after 1500 lines: the limit held within 0 to 1500, so 2000 gives 1500 and -3
    // gives 0.
    qsizetype shown;
    // Numbering starts at 1, so this is 1500 - shown + 1: a limit of 1000 gives 501. It is not
    // read when shown is 0.
    int firstNumber;  // of the line in the first row
};

class ResponseLimitTest : public test::ResponseSideTest,
                          public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ResponseLimitTest, ShowsTheLastLimitLines) {
    const LimitCase& c = GetParam();
    // Set before show(), so the view starts with the limit in place and does not have to trim rows
    // it already holds.
    view->responseLimit(c.limit);
    show();
    receiveNumbered(1, 1500);
    ASSERT_TRUE(settled(c.shown));
    EXPECT_EQ(data->fullCollection().size(), 1500);  // the display is bounded, not the data
    // With no rows there is no line to ask lineAtRow() for, so the empty cases check the text
    // alone.
    if (c.shown > 0) {
        EXPECT_EQ(textOf(lines()->lineAtRow(0)), QStringLiteral("line %1").arg(c.firstNumber));
        EXPECT_EQ(textOf(lines()->lineAtRow(c.shown - 1)), QStringLiteral("line 1500"));
        EXPECT_TRUE(lines()->visibleText().endsWith(QStringLiteral("line 1500")));
    } else {
        EXPECT_TRUE(lines()->visibleText().isEmpty());
    }
    // Painting and scrolling an empty or bounded view fails nothing.
    EXPECT_FALSE(lines()->viewport()->grab().isNull());
    QTest::keyClick(lines(), Qt::Key_Home);
    if (c.shown > 0) {
        EXPECT_TRUE(
            lines()->visibleText().startsWith(QStringLiteral("line %1\n").arg(c.firstNumber)));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResponseLimitTest,
                         ::testing::Values(LimitCase{"Limit1000", 1000, 1000, 501},
                                           LimitCase{"AboveTheCount", 2000, 1500, 1},
                                           LimitCase{"Zero", 0, 0, 0},
                                           LimitCase{"Negative", -3, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

using LineViewTest = test::ResponseSideTest;

// ---- Filtering through the field ----

TEST_F(LineViewTest, TypedPatternsFilterTheView) {
    comm->rxLineEnding(LineEnding::lf);
    show();
    receive("OK one\nnothing\nxoKx\na\rb\n0\xD0\nplain\n");
    ASSERT_TRUE(settled(6));
    data->setFilterCaseSensitive(false);

    // Case is ignored by now, so "ok" finds both "OK one" and "xoKx"; a case-sensitive search
    // would find neither.
    QTest::keyClicks(filter->field(), "ok");
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(lines()->visibleText(), QStringLiteral("OK one\nxoKx"));

    // The carriage return byte itself, and 0x30 0xD0 whose hexadecimal text is 30D0.
    filter->field()->selectAll();
    QTest::keyClicks(filter->field(), "0D");
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(lines()->lineAtRow(0), 3u);
    EXPECT_EQ(lines()->lineAtRow(1), 4u);

    // An unbalanced bracket keeps the last pattern and shows the error.
    QTest::keyClick(filter->field(), Qt::Key_ParenLeft);
    EXPECT_EQ(data->rxFilter(), QStringLiteral("0D"));
    EXPECT_TRUE(filter->showsError());
    ASSERT_TRUE(settled(2));
    // The field goes from "0D(" back to "0D", which is the pattern still in force, so the error
    // goes away without a new search result to wait for.
    QTest::keyClick(filter->field(), Qt::Key_Backspace);
    EXPECT_FALSE(filter->showsError());

    // An empty field shows everything again.
    filter->field()->selectAll();
    QTest::keyClick(filter->field(), Qt::Key_Delete);
    EXPECT_EQ(data->rxFilter(), QString());
    ASSERT_TRUE(settled(6));
}

TEST_F(LineViewTest, HiddenCommandsAreNeitherShownNorSearched) {
    show();
    receiveNumbered(1, 3);
    data->addCommand(u"cmd 7", LineEnding::cr);
    // The command is a fourth entry in the data; the count stays 3 because commands are hidden
    // until the setting is turned on below.
    ASSERT_TRUE(settled(3));
    QTest::keyClicks(filter->field(), "cmd");
    ASSERT_TRUE(settled(0));
    // settled() asks for the index that belongs to the current showCommands value, so from here it
    // waits on the one that includes commands. The pattern in the field stays as typed.
    view->showCommands(true);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(lines()->visibleText(), QStringLiteral("cmd 7"));
}

// A pattern typed over many lines answers at once and completes later.
TEST_F(LineViewTest, TypingOverManyLinesDefersTheOlderLines) {
    show();
    QByteArray chunk;
    for (int i = 0; i < 400000; ++i) {
        // Each line whose number ends in 7 is a hit, which makes one in ten: 40,000 of the 400,000
        // lines.
        chunk += (i % 10 == 7 ? "hit " : "miss ") + QByteArray::number(i) + '\r';
    }
    receive(chunk);
    ASSERT_TRUE(settled(1000, 60000));
    QTest::keyClicks(filter->field(), "hit");
    // What a screen asks for comes back without waiting for all lines.
    EXPECT_FALSE(data->passingIndex(false).isIndexComplete());
    ASSERT_TRUE(settled(1000, 60000));
    EXPECT_TRUE(lines()->visibleText().endsWith(QStringLiteral("hit 399997")));
    // The view shows the newest 1000 hits, which are ten apart, so the first row is 399997 - 999 *
    // 10 = 390007. The index still holds all 40,000.
    EXPECT_EQ(textOf(lines()->lineAtRow(0)), QStringLiteral("hit 390007"));
    EXPECT_EQ(data->completePassingIndices(false).size(), 40000u);
}

// ---- Following the newest line ----

TEST_F(LineViewTest, FollowsAtTheEndAndStaysPutWhenScrolledAway) {
    view->responseLimit(5000);
    show();
    receiveNumbered(1, 200);
    ASSERT_TRUE(settled(200));
    EXPECT_TRUE(lines()->isFollowing());
    EXPECT_FALSE(window->jumpButton()->isVisible());
    receiveNumbered(201, 250);
    ASSERT_TRUE(settled(250));
    EXPECT_TRUE(lines()->visibleText().endsWith(QStringLiteral("line 250")));

    lines()->setFocus();
    QTest::keyClick(lines(), Qt::Key_PageUp);
    QTest::keyClick(lines(), Qt::Key_PageUp);
    EXPECT_FALSE(lines()->isFollowing());
    ASSERT_TRUE(window->jumpButton()->isVisible());
    EXPECT_EQ(window->jumpButton()->toolTip(), QStringLiteral("Jump to newest"));
    // Pictures are saved only when the environment variable names a folder; no check depends on
    // them.
    if (const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR"); !folder.isEmpty()) {
        ui.frame->grab().save(folder + QStringLiteral("/jump_button.png"));
    }
    const QRect button = window->jumpButton()->geometry();
    // QRect::right() is left + width - 1, hence the extra 1: in a window 800 wide, a button whose
    // last pixel column is 779 leaves 800 - 779 - 1 = 20.
    EXPECT_EQ(window->width() - button.right() - 1, 20);
    EXPECT_EQ(window->height() - button.bottom() - 1, 20);

    // The text is compared rather than the scroll bar's value, since what must not change under
    // the reader is the lines on screen while 1000 more are added below them.
    const QString before = lines()->visibleText();
    receiveNumbered(251, 1250);
    ASSERT_TRUE(settled(1250));
    EXPECT_EQ(lines()->visibleText(), before);
    EXPECT_FALSE(lines()->isFollowing());

    QTest::mouseClick(window->jumpButton(), Qt::LeftButton);
    EXPECT_TRUE(lines()->isFollowing());
    EXPECT_FALSE(window->jumpButton()->isVisible());
    EXPECT_TRUE(lines()->visibleText().endsWith(QStringLiteral("line 1250")));
    // Ten more lines show that the click resumed following, and did not just scroll to the end
    // once.
    receiveNumbered(1251, 1260);
    ASSERT_TRUE(settled(1260));
    EXPECT_TRUE(lines()->visibleText().endsWith(QStringLiteral("line 1260")));
}

TEST_F(LineViewTest, ScrollingBackToTheEndHidesTheButton) {
    show();
    receiveNumbered(1, 300);
    ASSERT_TRUE(settled(300));
    QScrollBar* bar = lines()->verticalScrollBar();
    // Following depends on where the bar stands, however it got there: ten steps short of the
    // maximum ends it, and reaching the maximum resumes it. The 300 lines are more than a
    // screenful, so the bar has that range.
    bar->setValue(bar->maximum() - 10);
    ASSERT_TRUE(window->jumpButton()->isVisible());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(lines()->isFollowing());
    EXPECT_FALSE(window->jumpButton()->isVisible());
}

TEST_F(LineViewTest, ClearEmptiesTheViewAndTheNextLineIsAlone) {
    show();
    receiveNumbered(1, 50);
    ASSERT_TRUE(settled(50));
    data->clearResponseWindow();
    ASSERT_TRUE(settled(0));
    EXPECT_TRUE(lines()->visibleText().isEmpty());
    // A row left over from before the clear would make the count 2 and show up beside this line.
    receive("after\r");
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(lines()->visibleText(), QStringLiteral("after"));
}

// ---- Selection and copy ----

TEST_F(LineViewTest, SelectionSurvivesArrivingLines) {
    view->responseLimit(5000);
    show();
    receiveNumbered(1, 10);
    ASSERT_TRUE(settled(10));
    // From "ne 3" to "li" of line 5, dragged with the mouse.
    QWidget* port = lines()->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, cell(2, 2));
    QTest::mouseMove(port, cell(3, 4));
    QTest::mouseMove(port, cell(4, 2));
    QTest::mouseRelease(port, Qt::LeftButton, {}, cell(4, 2));
    const QString expected = QStringLiteral("ne 3\nline 4\nli");
    ASSERT_EQ(lines()->selectedText(), expected);

    // The view is following, so these 1000 lines push the selected ones off the screen. A
    // selection remembered by screen row would now cover other text.
    receiveNumbered(11, 1010);
    ASSERT_TRUE(settled(1010));
    EXPECT_EQ(lines()->selectedText(), expected);
    lines()->setFocus();
    QTest::keyClick(lines(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(LineViewTest, CopiesASelectionThatSpansLinesOffScreen) {
    view->responseLimit(5000);
    show();
    receiveNumbered(1, 600);
    ASSERT_TRUE(settled(600));
    lines()->setFocus();
    QTest::keyClick(lines(), Qt::Key_Home);
    QTest::mouseClick(lines()->viewport(), Qt::LeftButton, {}, cell(0, 5));  // "line |1"
    QTest::keyClick(lines(), Qt::Key_End);
    ASSERT_TRUE(lines()->isFollowing());
    // Shift+click on the last row, after "line 6".
    const int lastRow = int(lines()->visibleText().count(QLatin1Char('\n')));
    // visibleText() has one newline fewer than it has rows, so counting newlines gives the last
    // row's index from 0.
    QTest::mouseClick(lines()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(lastRow, 6));
    QStringList expected;
    for (int i = 1; i <= 600; ++i) {
        expected << QStringLiteral("line %1").arg(i);
    }
    QString all = expected.join(QLatin1Char('\n'));
    EXPECT_EQ(lines()->selectedText(), all.mid(5, all.size() - 5 - 2));

    // Shift+Up extends from the cursor by whole lines.
    QTest::keyClick(lines(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(lines()->selectedText(), all.mid(5, all.size() - 5 - 11));

    QTest::keyClick(lines(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(lines()->selectedText(), all);
    QTest::keyClick(lines(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), all);
}

// ---- Long lines ----

TEST_F(LineViewTest, ShowsA64MiBLineWithoutLayingOutAllOfIt) {
    show();
    QByteArray line(64 << 20, 'x');
    // A mark at each thousandth byte makes parts of the line tell apart; a run of x alone would
    // look the same at a wrong offset.
    for (qsizetype i = 0; i < line.size(); i += 1000) {
        line[i] = '|';
    }
    // Four bytes replace four, so the length stays 64 MiB.
    line.replace(line.size() - 4, 4, "tail");
    receive(line + "\rshort\r");
    ASSERT_TRUE(settled(2, 60000));
    // The view follows the end, so the last row is the short line and the row above it is the end
    // of the long one.
    const QStringList onScreen = lines()->visibleText().split(QLatin1Char('\n'));
    EXPECT_EQ(onScreen.back(), QStringLiteral("short"));
    EXPECT_TRUE(onScreen.at(onScreen.size() - 2).endsWith(QStringLiteral("tail")));
    // Wrapped at the view's width into lines of equal length.
    const int columns = onScreen.front().size();
    EXPECT_GT(columns, 20);
    EXPECT_LT(columns * lines()->charWidth(), lines()->viewport()->width());

    QTest::keyClick(lines(), Qt::Key_Home);
    const QString top = lines()->visibleText();
    EXPECT_TRUE(top.startsWith(QStringLiteral("|xxx")));
    EXPECT_EQ(top.split(QLatin1Char('\n')).front(), QString::fromLatin1(line.left(columns)));
    QTest::keyClick(lines(), Qt::Key_PageDown);
    // The bar counts wrapped rows and Latin-1 has one character per byte, so the new top row
    // starts at byte page * columns. With 90 columns and a page of 25 rows, that is byte 2250.
    const qsizetype page = lines()->verticalScrollBar()->pageStep();
    EXPECT_TRUE(
        lines()->visibleText().startsWith(QString::fromLatin1(line.mid(page * columns, columns))));
}

// ---- Repaints per frame, not per line ----

TEST_F(LineViewTest, ManyLinesASecondRepaintAtFrameRate) {
    show();
    receiveNumbered(1, 10);
    ASSERT_TRUE(settled(10));
    // Attached after the first ten lines have settled, so that the paints of the first showing are
    // not counted.
    test::PaintCounter counter(lines()->viewport());
    // 100,000 lines, 100 per turn of the event loop, each notifying on its own.
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        QByteArray chunk;
        // Each line goes in by its own receive() call. One call with a joined chunk would notify
        // once and leave nothing for the view to merge.
        for (int k = 0; k < 100; ++k, ++sent) {
            chunk = "burst " + QByteArray::number(sent) + '\r';
            receive(chunk);
        }
        if (sent >= 100000) {
            feeder.stop();
        }
    });
    feeder.start(1);
    ASSERT_TRUE(waitUntil([&] { return sent >= 100000; }, 60000));
    // Taken when sending ends, before the last lines are known to be on screen. If sending takes
    // 2000 ms, the bound is 2000 / 16 + 4 = 129 paints for 100,000 notifications.
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(
        waitUntil([&] { return lines()->visibleText().endsWith(QStringLiteral("burst 99999")); }));
    EXPECT_GT(counter.count, 0);
    // One frame is 16 ms; a few more for the settling at the end.
    EXPECT_LE(counter.count, elapsed / 16 + 4) << "over " << elapsed << " ms";
}

TEST_F(LineViewTest, MarksTheTextTheFilterMatched) {
    show();
    receive("aaokaa\r");
    QTest::keyClicks(filter->field(), "ok");
    ASSERT_TRUE(settled(1));
    const QImage image = lines()->viewport()->grab().toImage();
    // Just below the row's top edge, where no glyph reaches.
    const int y = 5;
    auto cellColour = [&](int column) {
        // The text starts 6 pixels from the left, as in cell(), and the half step lands in the
        // middle of a character. Rows begin at y 4, so y 5 is inside the first row.
        return image.pixelColor(int(6 + (column + 0.5) * lines()->charWidth()), y);
    };
    const QColor base = cellColour(0);
    EXPECT_EQ(cellColour(1), base);
    EXPECT_NE(cellColour(2), base);
    // Columns 2 and 3 are the "ok" of "aaokaa"; they share one mark colour, and their neighbours
    // keep the plain background.
    EXPECT_EQ(cellColour(3), cellColour(2));
    EXPECT_EQ(cellColour(4), base);
}

// ---- The chat view in the same window ----

TEST_F(LineViewTest, ChatStyleShowsEveryLineWithTheSameJumpButton) {
    show();
    receiveNumbered(1, 1500);
    ASSERT_TRUE(settled(1000));
    view->chatStyle(true);
    ChatView* chat = window->chatView();
    ASSERT_NE(chat, nullptr);
    // The line view stopped at 1000 rows, while the chat view must hold all 1500: the limit does
    // not apply to it.
    ASSERT_TRUE(
        waitUntil([&] { return window->currentView() == chat && chat->rowCount() == 1500; }));
    EXPECT_FALSE(lines()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return chat->isFollowing(); }));
    EXPECT_FALSE(window->jumpButton()->isVisible());

    chat->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return !chat->isFollowing(); }));
    EXPECT_TRUE(window->jumpButton()->isVisible());
    QTest::mouseClick(window->jumpButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chat->isFollowing(); }));
    EXPECT_FALSE(window->jumpButton()->isVisible());

    view->chatStyle(false);
    // Checked without waiting, so chatStyle(false) has to swap the views within the call, and the
    // line view has to be at its end already.
    EXPECT_EQ(window->currentView(), lines());
    EXPECT_TRUE(lines()->visibleText().endsWith(QStringLiteral("line 1500")));
}

// A view setting changed while lines are shown re-renders them, in the view
// on screen at once and in the hidden one when it comes back.
TEST_F(LineViewTest, ViewSettingsReRenderTheShownLinesInBothStyles) {
    show();
    receive("AB\rC\r");
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(lines()->visibleText(), QStringLiteral("AB\nC"));
    view->rxAsHex(true);
    ASSERT_TRUE(waitUntil([&] { return lines()->visibleText() == "41 42\n43"; }))
        << lines()->visibleText().toStdString();
    // The line ending is rendered in the current mode: as 0D among hexadecimal bytes, and as <CR>
    // once text is shown again below.
    view->showLineEndings(true);
    ASSERT_TRUE(waitUntil([&] { return lines()->visibleText() == "41 42 0D\n43 0D"; }))
        << lines()->visibleText().toStdString();

    view->chatStyle(true);
    ChatView* chat = window->chatView();
    ASSERT_NE(chat, nullptr);
    // rowText() gives the row without its ending, so "41 42" is expected here although line
    // endings are shown.
    ASSERT_TRUE(waitUntil([&] { return chat->rowCount() == 2 && chat->rowText(0) == "41 42"; }));
    view->chatStyle(false);
    view->rxAsHex(false);  // while the chat view is hidden
    ASSERT_TRUE(waitUntil([&] { return lines()->visibleText() == "AB<CR>\nC<CR>"; }))
        << lines()->visibleText().toStdString();
    view->chatStyle(true);
    ASSERT_TRUE(waitUntil([&] { return chat->isVisible() && chat->rowText(0) == "AB"; }))
        << chat->rowText(0).toStdString();
}

// ---- Screen readers ----

TEST_F(LineViewTest, ScreenReadersReadTheEntriesOnScreenInBothStyles) {
    show();
    receive(QByteArray(10000, 'x') + '\r');
    receiveNumbered(1, 300);
    ASSERT_TRUE(settled(301));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lines());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Received lines"));
    const std::vector<quint32> shown = lines()->visibleLines();
    ASSERT_GT(shown.size(), 2u);
    ASSERT_EQ(list->childCount(), int(shown.size()));
    for (int i = 0; i < list->childCount(); ++i) {
        // Item i stands for the i-th line on screen, not the i-th line received, and its name is
        // cut at kAccessibleRowTextLimit characters.
        EXPECT_EQ(list->child(i)->text(QAccessible::Name),
                  textOf(shown[std::size_t(i)]).left(kAccessibleRowTextLimit))
            << i;
    }
    // An item is where its line is painted.
    QAccessibleInterface* last = list->child(list->childCount() - 1);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("line 300"));
    // Accessible rectangles are in screen coordinates, so the viewport is mapped to them before
    // the two are compared.
    const QRect screen(lines()->viewport()->mapToGlobal(QPoint(0, 0)), lines()->viewport()->size());
    EXPECT_TRUE(screen.contains(last->rect())) << last->rect().y() << " in " << screen.y();
    // Compared by pointer: the list must hand out the same interface object for a row whether it
    // is asked by index or by position.
    EXPECT_EQ(list->childAt(last->rect().center().x(), last->rect().center().y()), last);
    EXPECT_EQ(list->indexOfChild(last), list->childCount() - 1);
    EXPECT_EQ(last->parent(), list);
    // A huge line is handed over cut.
    lines()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return lines()->visibleLines().front() == 0; }));
    EXPECT_EQ(list->child(0)->text(QAccessible::Name),
              QString(kAccessibleRowTextLimit, QLatin1Char('x')));
    lines()->jumpToEnd();

    // Chat style: the bubbles on screen.
    view->chatStyle(true);
    ChatView* chat = window->chatView();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat->rowCount() == 301 && chat->isFollowing(); }));
    QAccessibleInterface* bubbles = QAccessible::queryAccessibleInterface(chat);
    ASSERT_NE(bubbles, nullptr);
    EXPECT_EQ(bubbles->role(), QAccessible::List);
    const auto [first, lastRow] = chat->visibleRows();
    // Both ends of visibleRows() are included, hence the + 1: rows 295 to 300 are 6 bubbles.
    ASSERT_EQ(bubbles->childCount(), int(lastRow - first + 1));
    EXPECT_EQ(bubbles->child(0)->text(QAccessible::Name), chat->rowText(first));
    EXPECT_EQ(bubbles->child(bubbles->childCount() - 1)->text(QAccessible::Name),
              chat->rowText(lastRow));
    EXPECT_TRUE(chat->rowText(lastRow).contains(QStringLiteral("line 300")));

    // Cleared: nothing to read, and an item kept from before is no longer valid.
    view->chatStyle(false);
    data->clearResponseWindow();
    ASSERT_TRUE(settled(0));
    EXPECT_EQ(list->childCount(), 0);
    // The pointer fetched before the clear is called again here, so the object must outlive its
    // line and answer that it is no longer valid.
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(bubbles->childCount(), 0);
}

// ---- Glyphs ----

struct DrawnCase {
    const char* name;
    QByteArray line;
    bool hex;
};

class LineGlyphsTest : public test::ResponseSideTest,
                       public ::testing::WithParamInterface<DrawnCase> {};

// Rows are drawn from a table of the font's glyphs rather than shaped: each
// must still look exactly like its text drawn in the view's font, control
// characters and characters the font lacks included.
TEST_P(LineGlyphsTest, ARowLooksLikeItsTextDrawnInTheFont) {
    const DrawnCase& c = GetParam();
    comm->rxLineEnding(LineEnding::lf);
    view->rxAsHex(c.hex);
    show();
    // The second row brings the distance between rows into the comparison, along with two bytes
    // above 0x7F.
    receive(c.line + "\nsecond row \xE9\xB5\n");
    ASSERT_TRUE(settled(2));
    const QImage shown = lines()->viewport()->grab().toImage();
    // Size and format are taken from the grabbed picture, so pixels can be compared one to one.
    QImage expected(shown.size(), shown.format());
    expected.fill(lines()->palette().color(QPalette::Base));
    {
        // The block ends the painter before the image is read.
        QPainter painter(&expected);
        const QFont font = viewFont(FontRole::lines, view->settings().fontSize);
        painter.setFont(font);
        painter.setPen(themeOf(lines()).onSurface);
        // The baseline is rounded up to a whole pixel; at a fractional one the glyph edges would
        // blend differently and the exact comparison would fail. An ascent of 12.1 becomes 13.
        const int ascent = int(std::ceil(QFontMetricsF(font).ascent()));
        const QStringList rows = lines()->visibleText().split(QLatin1Char('\n'));
        ASSERT_EQ(rows.size(), 2);
        for (int i = 0; i < rows.size(); ++i) {
            painter.drawText(QPointF(6, 4 + i * lines()->lineHeight() + ascent),
                             withControlPictures(rows[i]));
        }
    }
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // Two blank pictures would also differ in 0 pixels, so the background must not fill the whole
    // picture.
    EXPECT_LT(pixelsOf(shown, lines()->palette().color(QPalette::Base)),
              shown.width() * shown.height());  // something was drawn
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineGlyphsTest,
    ::testing::Values(DrawnCase{"Ascii", "tag 00000042 rssi -61 ant 1 [ok] {x}", false},
                      DrawnCase{"Latin1", "caf\xE9 \xB5s \xD7\xF7 \xA9\xFF", false},
                      DrawnCase{"ControlPictures", "a\tb\x01c\x1B[0m\x7F d", false},
                      DrawnCase{"Hex", "\x01\x41\xFF ok", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Colours ----

TEST_F(LineViewTest, CommandsInTheirTextColourAndMarksInGreyInBothThemes) {
    view->showCommands(true);
    view->showLineEndings(true);
    show();
    receive("OK 1\rline two\r");
    // pixelsOf() counts exact matches and skips the blended pixels at glyph edges. The upright
    // strokes of M and H leave enough pixels in the pure text colour.
    data->addCommand(u"MMMM HHHH", LineEnding::cr);
    ASSERT_TRUE(settled(3));
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        ui.registry->read(themeProvider)->setValue(mode);
        const bool dark = mode == ThemeMode::dark;
        // The theme reaches the widgets some time after the setting changes. Reading it or
        // grabbing earlier could mix the two themes.
        ASSERT_TRUE(waitUntil([&] { return themeOf(lines()).dark == dark; }));
        const Theme& theme = themeOf(lines());
        const QImage image = lines()->viewport()->grab().toImage();
        EXPECT_GT(pixelsOf(image, theme.commandText), 20) << (dark ? "dark" : "light");
        EXPECT_GT(pixelsOf(image, theme.lineEndingMark), 20) << (dark ? "dark" : "light");
        if (!folder.isEmpty()) {
            // After the old look has faded out.
            ASSERT_TRUE(waitUntil([&] {
                // An effect whose opacity is above 0 still shows something of the old look, so the
                // wait ends when none is left above it.
                for (auto* effect : ui.frame->findChildren<QGraphicsOpacityEffect*>()) {
                    if (effect->opacity() > 0) {
                        return false;
                    }
                }
                return true;
            }));
            for (const QSize size : {QSize(400, 400), QSize(1920, 1080)}) {
                ui.frame->resize(size);
                ui.frame->grab().save(QStringLiteral("%1/response_side_%2_%3.png")
                                          .arg(folder, dark ? "dark" : "light")
                                          .arg(size.width()));
            }
            // Back to the fixture's size, so the next theme is checked on a picture as large as
            // the first.
            ui.frame->resize(800, 600);
        }
    }
}

}  // namespace
}  // namespace quillon
