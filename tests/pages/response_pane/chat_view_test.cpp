/*
 * Drives a real, shown ChatView over the fixture's response data and checks which lines become
 * bubbles, what text they show, how scrolling behaves while lines arrive, and what a selection
 * copies. A test puts lines into `data()` or changes a setting through `view()`, then usually
 * waits for `rowCount()`, because the view takes changes in from the event loop and not during the
 * call. Row numbers count bubbles, not stored lines; the two part ways once a filter or a hidden
 * command leaves a line out, and `lineOfRow()` maps a row back to its line. Mouse positions come
 * from `bubbleRect()` in viewport coordinates, so a row must be on screen before it is clicked.
 */
#include "pages/response_pane/chat_view.h"
#include "support/chat_status_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::waitUntil;

// The view is shown and exposed before a test body starts, because a hidden one takes in no rows
// and `settled()` would run into its timeout.
class ChatViewTest : public test::ResponseViewFixture {
protected:
    ChatViewTest() {
        view()->chatStyle(true);
        chat = std::make_unique<ChatView>(*registry);
        chat->resize(400, 300);
        chat->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chat.get()));
    }
    // The view was built on the base fixture's registry, so it goes first, while the base part
    // still exists.
    ~ChatViewTest() override { chat.reset(); }

    // Waits until the view has taken in `rows` rows.
    bool settled(qsizetype rows) {
        // Compares the count alone: after a change that leaves as many rows as before, this is
        // true at once and proves nothing. Such a test needs a further condition, such as the
        // index revision.
        return waitUntil([&] { return chat->rowCount() == rows; });
    }
    // The stored bytes of the line behind a row, one character per byte, as opposed to
    // `rowText()`, which is the text the bubble displays.
    QString lineText(qsizetype row) {
        return QString::fromLatin1(data()->fullCollection().bytesAt(chat->lineOfRow(row)));
    }
    // Three pixels inside the bubble's edge is still left of its text, so a press here lands
    // before the first character.
    QPoint textStart(qsizetype row) const {
        const QRect r = chat->bubbleRect(row);
        return QPoint(r.left() + 3, r.center().y());
    }
    QPoint textEnd(qsizetype row) const {
        const QRect r = chat->bubbleRect(row);
        return QPoint(r.right() - 3, r.center().y());
    }
    // `from` becomes the fixed end of the selection and `to` the moving end. Both are viewport
    // positions, so both rows must be on screen at the same time.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(chat->viewport(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(chat->viewport(), to);
        QTest::mouseRelease(chat->viewport(), Qt::LeftButton, modifiers, to);
    }
    void scrollUp(int steps) {
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(chat.get(), Qt::Key_PageUp);
        }
    }

    std::unique_ptr<ChatView> chat;
};

// ---- Which lines become bubbles ----

TEST_F(ChatViewTest, ShowsEveryPassingLineWhateverTheResponseLimit) {
    // The limit is lower than the 1,500 lines received, so a view that obeyed it would never reach
    // the count waited for below.
    view()->responseLimit(1000);
    receive(1500);
    ASSERT_TRUE(settled(1500));
    EXPECT_EQ(lineText(0), "line 1");
    EXPECT_EQ(lineText(1499), "line 1500");
    // Following the newest line: the last bubble is on screen.
    EXPECT_TRUE(chat->isFollowing());
    EXPECT_EQ(chat->visibleRows().second, 1499);
    EXPECT_EQ(chat->rowText(1499), "line 1500");

    // No change is expected here, so there is no condition to wait for: `settled(1500)` would
    // already be true. The loop is run for a fixed time instead, to give a wrong change the chance
    // to appear.
    view()->responseLimit(0);
    test::spinFor(50);
    EXPECT_EQ(chat->rowCount(), 1500);
}

TEST_F(ChatViewTest, CommandsOnTheRightOnlyWhileCommandsAreShown) {
    receive(1, QStringLiteral("answer "));
    command(QStringLiteral("ask"));
    // The command has been issued by now but takes no row. Showing commands below brings it in
    // without issuing it again.
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(lineText(0), "answer 1");

    view()->showCommands(true);
    ASSERT_TRUE(settled(2));
    const QRect received = chat->bubbleRect(0);
    const QRect sent = chat->bubbleRect(1);
    ASSERT_FALSE(received.isEmpty());
    ASSERT_FALSE(sent.isEmpty());
    // Sides are checked by quarters of the viewport: at a width of 380, the received bubble must
    // start left of 95 and the sent one must end right of 285.
    EXPECT_LT(received.left(), chat->viewport()->width() / 4);
    EXPECT_GT(sent.right(), chat->viewport()->width() * 3 / 4);
    EXPECT_EQ(chat->rowText(1), "ask");

    // A hidden command is not searched either.
    data()->setRxFilter(QStringLiteral("ask"));
    // The filter matches the command and not "answer 1", so once commands are hidden no row is
    // left.
    view()->showCommands(false);
    ASSERT_TRUE(settled(0));
}

TEST_F(ChatViewTest, FilterChoosesTheBubbles) {
    receive(5, QStringLiteral("ok "));
    receive(5, QStringLiteral("no "), 6);
    ASSERT_TRUE(settled(10));
    // Case sensitivity is turned off first, since "OK" would otherwise match none of the
    // lower-case lines.
    data()->setFilterCaseSensitive(false);
    data()->setRxFilter(QStringLiteral("OK"));
    ASSERT_TRUE(settled(5));
    EXPECT_EQ(lineText(4), "ok 5");
    data()->setRxFilter(QString());
    ASSERT_TRUE(settled(10));
}

// A filter typed over many lines: the newest passing lines are on screen
// while older lines are still being matched, the loop keeps turning between
// the slices, and the rows end up exactly the passing lines in order.
TEST_F(ChatViewTest, AFilterOverManyLinesShowsTheNewestFirstAndFillsInTheRest) {
    QByteArray chunk;
    for (int i = 0; i < 400000; ++i) {
        chunk += (i % 10 == 7 ? "hit " : "miss ") + QByteArray::number(i) + '\r';
    }
    data()->handleData(chunk);
    ASSERT_TRUE(waitUntil([&] { return chat->rowCount() == 400000; }, 60000));

    const ResponseLineFilter& index = data()->filter();
    // The old index is complete as well, so completeness alone can't tell old from new. A revision
    // other than this one shows that the new filter's index is in place.
    const quint64 before = index.indexRevision();
    // Turns of the event loop taken while the new index is incomplete.
    int turns = 0;
    QTimer probe;
    // A zero interval fires whenever the loop has handled its pending events, so each count is
    // proof that the loop got a turn between two slices of matching.
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        turns += index.indexRevision() != before && !index.isIndexComplete() ? 1 : 0;
    });
    probe.start();
    data()->setRxFilter(QStringLiteral("hit"));
    // Neither the old rows (400,000) nor the finished ones (40,000) meet this condition, so it can
    // only catch the view while it is partly filled.
    ASSERT_TRUE(waitUntil([&] { return chat->rowCount() > 0 && chat->rowCount() < 40000; }, 60000));
    // Shown before the older lines were matched: the newest hits, at the end.
    EXPECT_FALSE(index.isIndexComplete());
    EXPECT_TRUE(chat->isFollowing());
    EXPECT_EQ(lineText(chat->rowCount() - 1), "hit 399997");
    EXPECT_EQ(chat->rowText(chat->visibleRows().second), "hit 399997");

    ASSERT_TRUE(
        waitUntil([&] { return index.isIndexComplete() && chat->rowCount() == 40000; }, 60000));
    for (qsizetype row = 0; row < chat->rowCount(); ++row) {
        ASSERT_EQ(chat->lineOfRow(row), quint32(10 * row + 7)) << row;
    }
    EXPECT_TRUE(chat->isFollowing());
    EXPECT_GT(turns, 1);
}

// Scrolled away, a new filter that still lists the line at the top keeps it
// there, even though the scan reaches that line only after several slices.
TEST_F(ChatViewTest, ANewFilterKeepsTheTopLineOnceTheScanReachesIt) {
    receive(200000);
    ASSERT_TRUE(waitUntil([&] { return chat->rowCount() == 200000; }, 60000));
    // A third of the way down is far from the newest lines, where matching starts, so the top line
    // is found only late in the scan.
    chat->verticalScrollBar()->setValue(chat->verticalScrollBar()->maximum() / 3);
    ASSERT_FALSE(chat->isFollowing());
    const quint32 top = chat->lineOfRow(chat->visibleRows().first);
    // The pixel position is kept along with the line, so that a shift of part of a bubble is
    // noticed too.
    const int offset = chat->bubbleRect(chat->visibleRows().first).top();

    const ResponseLineFilter& index = data()->filter();
    const quint64 before = index.indexRevision();
    // Every line contains "line", so the row count is 200,000 both before and after. The wait
    // below therefore also asks for a new revision and a complete index.
    data()->setRxFilter(QStringLiteral("line"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return index.indexRevision() != before && index.isIndexComplete() &&
                   chat->rowCount() == 200000;
        },
        60000));
    // Lets events that are already pending run, so that a late scroll adjustment would show in the
    // checks below.
    QTest::qWait(0);
    EXPECT_FALSE(chat->isFollowing());
    const qsizetype first = chat->visibleRows().first;
    EXPECT_EQ(chat->lineOfRow(first), top);
    EXPECT_EQ(chat->bubbleRect(first).top(), offset);
}

// One stored line, the two display settings it is shown with, and the exact text `rowText()` must
// then return.
struct TextCase {
    const char* name;
    QByteArray bytes;
    bool hex;
    bool lineEndings;
    QString shown;
};

class ChatViewText : public ChatViewTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ChatViewText, BubbleShowsTheLineWithoutMarkerDelimiters) {
    const TextCase& c = GetParam();
    view()->rxAsHex(c.hex);
    view()->showLineEndings(c.lineEndings);
    // A timestamp format is set as well, yet none of the expected texts holds a time: the row's
    // text leaves it out.
    view()->tsFormat(TimestampFormat::hhmmssSSS);
    // The line goes straight into the collection, because '\r' in data passed to `handleData()`
    // ends a line, and here it has to stay inside one. The view learns of the line only through
    // the notification that follows.
    data()->fullCollection().addLineBytes(c.bytes, LineEnding::crlf);
    data()->notifyLinesAdded();
    ASSERT_TRUE(settled(1));
    ASSERT_TRUE(waitUntil([&] { return chat->rowText(0) == c.shown; }))
        << chat->rowText(0).toStdString();
}

// Stands between the lines of one bubble in the expected texts, where the stored line has an inner
// '\n' or '\r'.
const QString sep(QChar::LineSeparator);

// The CRLF each line is added with never shows, not even as hex with line endings on. A '\r' among
// the line's own bytes does: "AB\r" becomes "41 42 0D" in hex.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChatViewText,
    ::testing::Values(TextCase{"plain", "AB 12", false, false, QStringLiteral("AB 12")},
                      TextCase{"hex", "AB\r", true, false, QStringLiteral("41 42 0D")},
                      TextCase{"hexWithLineEndings", "AB", true, true, QStringLiteral("41 42")},
                      TextCase{"innerBreakWraps", "a\nb", false, false,
                               QStringLiteral("a") + sep + "b"},
                      TextCase{"marksWithoutDelimiters", "a\rb", false, true,
                               QStringLiteral("a<CR>") + sep + "b"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Following the newest line ----

TEST_F(ChatViewTest, FollowsNewLinesWhileAtTheEnd) {
    receive(100);
    ASSERT_TRUE(settled(100));
    ASSERT_TRUE(chat->isFollowing());
    receive(50, QStringLiteral("line "), 101);
    ASSERT_TRUE(settled(150));
    EXPECT_TRUE(chat->isFollowing());
    EXPECT_EQ(chat->visibleRows().second, 149);
    const QRect last = chat->bubbleRect(149);
    EXPECT_LE(last.bottom(), chat->viewport()->height());
    // The last bubble has to end close to the bottom edge: in a viewport 300 high, its bottom lies
    // between 281 and 300.
    EXPECT_GT(last.bottom(), chat->viewport()->height() - 20);
}

TEST_F(ChatViewTest, StaysExactlyInPlaceWhenScrolledAway) {
    receive(300);
    ASSERT_TRUE(settled(300));
    QSignalSpy atEnd(chat.get(), &ChatView::followingChanged);
    scrollUp(5);
    ASSERT_FALSE(chat->isFollowing());
    // Five pages up give a single signal, since it reports a change of state and not each scroll
    // step.
    ASSERT_EQ(atEnd.count(), 1);
    EXPECT_FALSE(atEnd.at(0).at(0).toBool());
    const auto [first, last] = chat->visibleRows();
    const QRect firstRect = chat->bubbleRect(first);

    receive(1000, QStringLiteral("line "), 301);
    ASSERT_TRUE(settled(1300));
    QTest::qWait(0);
    EXPECT_EQ(chat->visibleRows(), std::pair(first, last));
    // The whole rectangle is compared, so neither the position nor the size of the top bubble may
    // change by a pixel.
    EXPECT_EQ(chat->bubbleRect(first), firstRect);
    EXPECT_FALSE(chat->isFollowing());
    EXPECT_EQ(atEnd.count(), 1);

    chat->jumpToEnd();
    EXPECT_TRUE(chat->isFollowing());
    EXPECT_EQ(atEnd.count(), 2);
    EXPECT_EQ(chat->visibleRows().second, 1299);
}

TEST_F(ChatViewTest, ScrollingBackToTheEndResumesFollowing) {
    receive(200);
    ASSERT_TRUE(settled(200));
    scrollUp(2);
    ASSERT_FALSE(chat->isFollowing());
    // Reaching the end by keyboard is enough to follow again; `jumpToEnd()` is not called.
    QTest::keyClick(chat.get(), Qt::Key_End);
    EXPECT_TRUE(chat->isFollowing());
    receive(10, QStringLiteral("line "), 201);
    ASSERT_TRUE(settled(210));
    EXPECT_EQ(chat->visibleRows().second, 209);
}

// Rows come in with estimated heights; measuring them on screen must not move
// what the user is looking at.
TEST_F(ChatViewTest, CorrectedEstimatesDoNotMoveTheBubblesOnScreen) {
    QByteArray chunk;
    for (int i = 1; i <= 2000; ++i) {
        // Lengths that wrap to one, two or several lines, unlike the estimate.
        chunk += "row " + QByteArray::number(i) + ' ' + QByteArray(i % 7 * 23, 'w') + " x\r";
    }
    data()->handleData(chunk);
    ASSERT_TRUE(settled(2000));
    QScrollBar* bar = chat->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);  // into rows never measured
    ASSERT_FALSE(chat->isFollowing());

    // Down: the last bubble on screen moves up by one step.
    for (int step = 0; step < 30; ++step) {
        const auto [first, last] = chat->visibleRows();
        const QRect before = chat->bubbleRect(last);
        QTest::keyClick(chat.get(), Qt::Key_Down);
        const QRect after = chat->bubbleRect(last);
        ASSERT_FALSE(after.isEmpty());
        // The same row is compared before and after the key: with a single step of 20, a top at
        // 250 must become 230. Any other difference means that newly measured heights leaked into
        // the position.
        ASSERT_EQ(before.top() - after.top(), bar->singleStep()) << step;
        ASSERT_GE(chat->visibleRows().first, first);
    }
    // Up, into rows above never measured: the first bubble moves down by one step.
    bar->setValue(bar->maximum() / 3);
    for (int step = 0; step < 30; ++step) {
        const auto [first, last] = chat->visibleRows();
        const QRect before = chat->bubbleRect(first);
        QTest::keyClick(chat.get(), Qt::Key_Up);
        const QRect after = chat->bubbleRect(first);
        ASSERT_FALSE(after.isEmpty());
        // Here rows enter above the bubble being watched. Where a measured height differs from its
        // estimate, the scroll position has to absorb the difference, or the bubble would move by
        // the step plus that error.
        ASSERT_EQ(after.top() - before.top(), bar->singleStep()) << step;
    }
}

// ---- Selection and copy ----

TEST_F(ChatViewTest, DragSelectsAcrossBubblesAndCopies) {
    view()->showCommands(true);
    receive(1, QStringLiteral("alpha beta "));
    command(QStringLiteral("cmd"));
    receive(1, QStringLiteral("third "));
    ASSERT_TRUE(settled(3));
    chat->setFocus();

    drag(textStart(0), textEnd(2));
    EXPECT_EQ(chat->selectedText(), "alpha beta 1\ncmd\nthird 1");
    QTest::keySequence(chat.get(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta 1\ncmd\nthird 1");

    // From inside the first word to the start of the third bubble.
    QFont textFont = chat->font();
    // The same font size as the bubbles use, so that the widths measured here match the text on
    // screen.
    textFont.setPointSizeF(view()->settings().fontSize);
    const QFontMetricsF text(textFont);
    const QRect first = chat->bubbleRect(0);
    // Twelve pixels lead from the bubble's edge to its text, then comes the width of "alpha ", and
    // one more pixel lands on the "b". If "alpha " is 40 wide, the press is 53 pixels from the
    // edge.
    const QPoint intoBeta(
        first.left() + 12 + int(text.horizontalAdvance(QStringLiteral("alpha "))) + 1,
        first.center().y());
    drag(intoBeta, textStart(2));
    // The drag ends before the third bubble's first character, so the copy holds the break after
    // "cmd" but nothing of "third 1".
    EXPECT_EQ(chat->selectedText(), "beta 1\ncmd\n");

    // A click without dragging clears it.
    QTest::mouseClick(chat->viewport(), Qt::LeftButton, {}, textStart(1));
    EXPECT_FALSE(chat->hasSelection());
}

TEST_F(ChatViewTest, CopiesSelectionsThatReachOffScreen) {
    receive(500);
    ASSERT_TRUE(settled(500));
    chat->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(chat->visibleRows().first, 0);
    // A plain click selects nothing but sets the anchor. It must outlast the jump to the end,
    // where row 0 is off screen, for the Shift click to extend from it.
    QTest::mouseClick(chat->viewport(), Qt::LeftButton, {}, textStart(0));
    chat->jumpToEnd();
    QTest::mouseClick(chat->viewport(), Qt::LeftButton, Qt::ShiftModifier, textEnd(499));

    QStringList expected;
    for (int i = 1; i <= 500; ++i) {
        expected << QStringLiteral("line %1").arg(i);
    }
    EXPECT_EQ(chat->selectedText(), expected.join('\n'));

    chat->clearSelection();
    QTest::keySequence(chat.get(), QKeySequence::SelectAll);
    EXPECT_EQ(chat->selectedText(), expected.join('\n'));
}

TEST_F(ChatViewTest, SelectionSurvivesArrivingLinesAndFilterChanges) {
    receive(20);
    ASSERT_TRUE(settled(20));
    const auto [first, last] = chat->visibleRows();
    // Starts at the second visible row, because the first may be cut off by the top edge, with its
    // centre outside the viewport.
    drag(textStart(first + 1), textEnd(first + 2));
    const QString selected = chat->selectedText();
    ASSERT_EQ(selected, lineText(first + 1) + '\n' + lineText(first + 2));

    for (int i = 0; i < 10; ++i) {
        receive(100, QStringLiteral("line "), 21 + 100 * i);
    }
    ASSERT_TRUE(settled(1020));
    QTest::qWait(0);
    EXPECT_EQ(chat->selectedText(), selected);

    // Lines that drop out of the filter drop out of the copy, the rest stays.
    data()->setRxFilter(lineText(first + 1) + '$');
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(chat->selectedText(), lineText(0));
}

TEST_F(ChatViewTest, ClearingEmptiesTheViewAndTheSelection) {
    receive(50);
    ASSERT_TRUE(settled(50));
    chat->selectAll();
    data()->clearResponseWindow();
    // Before the next frame: a resize, a click and a copy must not reach for
    // lines that are gone.
    chat->resize(380, 280);
    QTest::mouseClick(chat->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(chat->selectedText(), "");
    ASSERT_TRUE(settled(0));
    EXPECT_FALSE(chat->hasSelection());
    EXPECT_TRUE(chat->isFollowing());
    receive(1, QStringLiteral("next "));
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(chat->rowText(0), "next 1");
}

// ---- Long lines and hidden views ----

TEST_F(ChatViewTest, AHugeLineIsShownCutAndCopiedWhole) {
    // 64 blocks of 1 MiB, 67,108,864 bytes in all. The buffer is reserved in full beforehand, so
    // appending need not grow it, and it is then moved into the collection.
    const qsizetype size = 64 * 1024 * 1024;
    LineBuffer buffer;
    buffer.reserveExact(std::size_t(size));
    const QByteArray block(1 << 20, 'z');
    for (int i = 0; i < 64; ++i) {
        buffer.append(block);
    }
    data()->fullCollection().addLineBuffer(std::move(buffer), size, LineEnding::none,
                                           currentTimestampUs());
    data()->notifyLinesAdded();
    receive(1, QStringLiteral("after "));
    ASSERT_TRUE(settled(2));
    const QString shown = chat->rowText(0);
    // The displayed text is cut and ends in an ellipsis, which bounds the layout work however long
    // the line is.
    EXPECT_LT(shown.size(), 20000);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(chat->rowText(1), "after 1");

    chat->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_FALSE(chat->bubbleRect(0).isEmpty());
    chat->selectAll();
    const QString copied = chat->selectedText();
    // The whole line, one line break and the seven characters of "after 1": 67,108,872 in all. The
    // copy is taken from the stored line, not from the cut text.
    EXPECT_EQ(copied.size(), size + 1 + 7);
    EXPECT_TRUE(copied.endsWith(QStringLiteral("zz\nafter 1")));
}

TEST_F(ChatViewTest, AHiddenViewCatchesUpWhenShown) {
    chat->hide();
    // Counting starts after the view is hidden, so the paints from its first showing are left out.
    test::PaintCounter paints(chat->viewport());
    receive(100);
    test::spinFor(100);
    EXPECT_EQ(paints.count, 0);
    // The lines are stored, but a hidden view does not take them in; the rows appear only after
    // `show()`.
    EXPECT_EQ(chat->rowCount(), 0);
    chat->show();
    ASSERT_TRUE(settled(100));
    ASSERT_TRUE(waitUntil([&] { return paints.count > 0; }));
    EXPECT_EQ(chat->visibleRows().second, 99);
}

}  // namespace
}  // namespace quillon
