/*
 * Feeds escape sequences and numbered lines to the terminal view and checks the outcome at three
 * levels: the model's cells and line counts, the view's text and scroll position, and the pixels
 * painted. Input may be taken in and painted later than the call that delivers it, so the tests
 * poll for a known end state before comparing. Further fixtures build on the shared one to run
 * colour cases, to compare the screen with the model row by row, and to bound the area repainted
 * after a change.
 */
#include "terminal_view_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using test::waitUntil;
using TerminalWindowTest = test::TerminalViewFixture;

// The break after the last line leaves the cursor on an empty row, which is why tests look for the
// last line at visibleRows() - 2.
QByteArray numberedLines(int from, int count, const char* prefix = "line ") {
    QByteArray out;
    for (int i = from; i < from + count; ++i) {
        out += prefix + QByteArray::number(i) + "\r\n";
    }
    return out;
}

// --- colours -----------------------------------------------------------------

struct BackgroundCase {
    const char* name;
    QByteArray sequence;
    // Written as 0xAARRGGBB; the alpha byte must be FF because the value is compared with a whole
    // pixel of the grabbed image.
    QRgb expected;
};

class TerminalColours : public test::TerminalViewFixture,
                        public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(TerminalColours, CellBackgroundIsPaintedInTheDevicesColour) {
    const BackgroundCase& c = GetParam();
    // Spaces carry the colour, so the centre of a cell holds pure background and no part of a
    // letter.
    receive(c.sequence + "  \x1b[0m  ");
    ASSERT_TRUE(waitUntil([&] { return grab().pixel(cellCentre(0, 0)) == c.expected; }))
        << std::hex << grab().pixel(cellCentre(0, 0));
    EXPECT_EQ(grab().pixel(cellCentre(0, 1)), c.expected);
    // The cells after the reset show the view's own background again.
    EXPECT_NE(grab().pixel(cellCentre(0, 2)), c.expected);
}

// Palette entries 16 to 231 form a 6x6x6 cube: 196 - 16 = 180 = 5 * 36, full red with no green or
// blue. Entries from 232 are greys of 8 + 10 * n: for 244 that is 8 + 120 = 128, or 0x80. The
// reverse cases expect the text colour, since reversing swaps it with the background.
INSTANTIATE_TEST_SUITE_P(Palette, TerminalColours,
                         ::testing::Values(BackgroundCase{"red", "\x1b[41m", 0xFFCD3131},
                                           BackgroundCase{"blue", "\x1b[44m", 0xFF2472C8},
                                           BackgroundCase{"white", "\x1b[47m", 0xFFE5E5E5},
                                           BackgroundCase{"brightRed", "\x1b[101m", 0xFFF14C4C},
                                           BackgroundCase{"brightBlack", "\x1b[100m", 0xFF666666},
                                           BackgroundCase{"reverseGreen", "\x1b[7;32m", 0xFF0DBC79},
                                           // The light theme's default text colour.
                                           BackgroundCase{"reverseDefault", "\x1b[7m", 0xFF1E1E1E},
                                           BackgroundCase{"cube196", "\x1b[48;5;196m", 0xFFFF0000},
                                           BackgroundCase{"grey244", "\x1b[48;5;244m", 0xFF808080},
                                           BackgroundCase{"direct", "\x1b[48;2;10;20;30m",
                                                          0xFF0A141E}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalWindowTest, TextIsDrawnInItsForegroundColour) {
    // Large letters have pixels fully inside their strokes.
    registry.read(viewSettingProvider)->fontSize(48.0);
    // The sequences take up no cells, so the letters stand in columns 0, 2 and 4 with blanks
    // between them.
    receive("\x1b[31mM\x1b[0m M \x1b[1;38;2;0;200;0mM");
    ASSERT_TRUE(waitShown(0, "M M M"));
    // Looks for one pixel of exactly this colour anywhere in the cell. Blended pixels at a
    // letter's edges do not count, so the glyph must be large enough to have solid ones.
    const auto holds = [&](int col, QRgb colour) {
        const QImage image = grab();
        const QRect cell = cellRect(0, col);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (image.pixel(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    const QRgb text = view->terminalPalette().foreground();
    EXPECT_TRUE(waitUntil([&] { return holds(0, 0xFFCD3131); }));
    EXPECT_FALSE(holds(0, text));
    EXPECT_TRUE(holds(2, text));
    EXPECT_TRUE(holds(4, 0xFF00C800));
    EXPECT_FALSE(holds(1, text));  // a blank cell draws nothing
}

// --- what the device's sequences do to the screen ------------------------------

TEST_F(TerminalWindowTest, EraseDisplayClearsTheScreenButNotTheResponseCollection) {
    // With emulation off a received line is recorded in the collection. That gives the test an
    // entry to find unchanged after the terminal has been cleared.
    registry.read(commSettingProvider)->terminalEmulation(false);
    receive("recorded\r\n");
    ASSERT_EQ(responses()->fullCollection().size(), 1);
    registry.read(commSettingProvider)->terminalEmulation(true);

    receive("\x1b[41mhello\x1b[0m\r\nworld");
    ASSERT_TRUE(waitShown(1, "world"));
    ASSERT_EQ(grab().pixel(cellCentre(0, 0)), 0xFFCD3131);

    // Erasing does not move the cursor, but nothing is printed afterwards, so all visible rows
    // must read as empty. The first cell losing its red shows that the erase has reached the
    // pixels.
    receive("\x1b[2J");
    ASSERT_TRUE(waitUntil([&] { return grab().pixel(cellCentre(0, 0)) != 0xFFCD3131; }));
    for (int row = 0; row < view->visibleRows(); ++row) {
        EXPECT_EQ(view->visibleLineText(row), "") << "row " << row;
    }
    EXPECT_EQ(responses()->fullCollection().size(), 1);
    EXPECT_EQ(responses()->fullCollection().bytesAt(0), "recorded");
}

TEST_F(TerminalWindowTest, OnlyTheNewestThousandLinesCanBeReached) {
    receive(numberedLines(0, 1500));
    ASSERT_TRUE(waitShown(view->visibleRows() - 2, "line 1499"));
    ASSERT_TRUE(waitFlushed());
    QScrollBar* bar = view->verticalScrollBar();
    // The limit counts scroll-back and screen together: the bar's maximum is the number of lines
    // above the screen.
    EXPECT_EQ(bar->maximum() + view->visibleRows(), TerminalModel::kMaxLines);

    // Wheel far past the top: the oldest line kept is the 1000th from the end
    // (1500 lines and the empty row under them).
    view->setFocus();
    // An angle delta of 120 is one wheel notch upwards. At Qt's usual three lines per notch, 400
    // notches make 1200 lines, more than the view can hold.
    for (int i = 0; i < 400; ++i) {
        QWheelEvent wheel(QPointF(20, 20), view->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view->visibleLineText(0), "line 501");
    EXPECT_FALSE(view->isFollowing());
}

// --- size ----------------------------------------------------------------------

void expectGridFits(TerminalWindow& view, TerminalModel& model) {
    // Reads the sizes as they are and does not wait, so a caller that has resized the window must
    // first wait until the view has its new size.
    const QSize area = view.viewport()->size();
    EXPECT_EQ(model.cols(), view.visibleColumns());
    EXPECT_EQ(model.rows(), view.visibleRows());
    // The last cell is inside the viewport; one more column or row would not be.
    const QRectF last = view.cellRect(model.rows() - 1, model.cols() - 1);
    EXPECT_LE(last.right(), area.width());
    EXPECT_LE(last.bottom(), area.height());
    EXPECT_GT(view.cellRect(0, model.cols()).right(), area.width());
    EXPECT_GT(view.cellRect(model.rows(), 0).bottom(), area.height());
}

TEST_F(TerminalWindowTest, ColumnsAndRowsFollowTheSizeAndTheFontSize) {
    // The order matters for what follows: the grid left by the last size, 700 by 300, is the one
    // compared with the larger font's grid.
    for (const QSize size : {QSize(400, 400), QSize(1920, 1080), QSize(700, 300)}) {
        host->resize(size);
        ASSERT_TRUE(waitUntil([&] { return view->size() == size; }));
        SCOPED_TRACE(size.width());
        expectGridFits(*view, model());
    }
    const int colsAt13 = model().cols();
    const int rowsAt13 = model().rows();
    const QSizeF cellAt13 = view->cellSize();

    registry.read(viewSettingProvider)->fontSize(26.0);
    EXPECT_GT(view->cellSize().width(), cellAt13.width() * 1.7);
    // The height is the font's pixel size times 1.3, rounded up. At 96 dpi that is 26 * 96 / 72 =
    // 34.67, times 1.3 = 45.07, so 46.
    EXPECT_NEAR(view->cellSize().height(), std::ceil(26.0 * view->logicalDpiY() / 72 * 1.3), 0.01);
    // Checked without waiting: the model must already have its new grid when the font setting call
    // returns. The bound of 0.6 leaves room for rounding to whole cells.
    EXPECT_LT(model().cols(), colsAt13 * 0.6);
    EXPECT_LT(model().rows(), rowsAt13 * 0.6);
    expectGridFits(*view, model());

    // The grid is the model's: a line one cell longer than the view wraps.
    const QByteArray full(model().cols(), 'a');
    // Clearing and going to the home position puts the long line on row 0, so its one extra cell
    // must land at the start of row 1.
    receive("\x1b[2J\x1b[H" + full + "b");
    ASSERT_TRUE(waitShown(1, "b"));
    EXPECT_EQ(view->visibleLineText(0), QString::fromLatin1(full));
}

TEST_F(TerminalWindowTest, HiddenViewLeavesTheModelAloneUntilShown) {
    host->hide();
    // Taken before the resize, so an unchanged count shows that a hidden view did not pass its new
    // size on. Once shown, it has to catch up.
    const int cols = model().cols();
    host->resize(300, 200);
    EXPECT_EQ(model().cols(), cols);
    host->show();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    expectGridFits(*view, model());
}

// --- scrolling -----------------------------------------------------------------

TEST_F(TerminalWindowTest, ScrolledUpViewKeepsItsLinesWhileOutputArrives) {
    // The test sends 505 lines in all, below the model's limit of 1000. None drop out, so the
    // lines being read can stay in place while output arrives.
    receive(numberedLines(0, 300));
    ASSERT_TRUE(waitShown(view->visibleRows() - 2, "line 299"));
    ASSERT_TRUE(waitFlushed());
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() - 100);
    ASSERT_FALSE(view->isFollowing());
    // Both the first and the last visible row are remembered, so a shift of the view or rows drawn
    // from newer output would show in the comparison.
    const QString top = view->visibleLineText(0);
    const QString bottom = view->visibleLineText(view->visibleRows() - 1);
    ASSERT_TRUE(top.startsWith("line "));

    receive(numberedLines(300, 200));
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() == model().scrollbackCount(); }));
    EXPECT_EQ(view->visibleLineText(0), top);
    EXPECT_EQ(view->visibleLineText(view->visibleRows() - 1), bottom);
    EXPECT_FALSE(view->isFollowing());

    // Back at the bottom the view follows again.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_TRUE(view->isFollowing());
    receive(numberedLines(500, 5));
    EXPECT_TRUE(waitShown(view->visibleRows() - 2, "line 504"));
}

TEST_F(TerminalWindowTest, ScrolledUpViewMovesToTheOldestLineWhenItsLinesDropOut) {
    receive(numberedLines(0, 300));
    ASSERT_TRUE(waitFlushed());
    view->verticalScrollBar()->setValue(10);
    receive(numberedLines(300, 1500));
    ASSERT_TRUE(waitUntil([&] { return model().lineText(0) == "line 801"; }));
    EXPECT_TRUE(waitShown(0, "line 801"));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

// --- selection -----------------------------------------------------------------

void drag(QWidget* viewport, QPoint from, QPoint to) {
    // The move between press and release is built by hand so that it carries the held left button,
    // which marks it as a drag. Its own button is NoButton, as a move is caused by none.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

TEST_F(TerminalWindowTest, SelectionAcrossTheScrollBackIsCopied) {
    host->resize(500, 240);
    ASSERT_TRUE(waitUntil([&] { return model().rows() == view->visibleRows(); }));
    ASSERT_GE(view->visibleRows(), 6);
    receive(numberedLines(0, 60, "row "));
    ASSERT_TRUE(waitFlushed());
    // Three lines of the scroll-back above the screen's first rows.
    QScrollBar* bar = view->verticalScrollBar();
    // Standing three lines above the newest position puts both scroll-back and screen rows in
    // view, so the selection crosses the border between them.
    bar->setValue(model().scrollbackCount() - 3);
    const int rows = view->visibleRows();
    const QString first = view->visibleLineText(1);
    ASSERT_EQ(first, QStringLiteral("row %1").arg(59 - rows));

    QApplication::clipboard()->clear();
    // Points on the boundaries before column 2 of row 1 and column 3 of the last row.
    const QPoint from =
        QPointF(view->cellRect(1, 2).left(), view->cellRect(1, 2).center().y()).toPoint();
    const QPoint to =
        QPointF(view->cellRect(rows - 1, 3).left(), view->cellRect(rows - 1, 3).center().y())
            .toPoint();
    drag(view->viewport(), from, to);
    // Starting before column 2 drops the first two characters; ending before column 3 keeps
    // columns 0 to 2 of the last row. The rows between are taken whole.
    QString expected = first.mid(2);
    for (int row = 2; row < rows - 1; ++row) {
        expected += "\n" + view->visibleLineText(row);
    }
    expected += "\n" + view->visibleLineText(rows - 1).left(3);
    EXPECT_EQ(view->selectedText(), expected);

    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // The context menu offers the same copy.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(view->copyAction()->isEnabled());
    view->copyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(TerminalWindowTest, SelectionIsPaintedOverTheSelectedCellsOnly) {
    receive("abcdef");
    ASSERT_TRUE(waitShown(0, "abcdef"));
    // Sampled one pixel in from the cell's corner, where the letters leave the background bare; a
    // sample on a stroke would make the comparison meaningless.
    const QRgb plain = grab().pixel(cellRect(0, 1).topLeft() + QPoint(1, 1));
    const int y = int(view->cellRect(0, 0).center().y());
    // The drag runs from the boundary before column 1 to the one before column 3, so it covers
    // columns 1 and 2.
    drag(view->viewport(), QPoint(int(view->cellRect(0, 1).left()), y),
         QPoint(int(view->cellRect(0, 3).left()), y));
    EXPECT_EQ(view->selectedText(), "bc");
    const QImage image = grab();
    EXPECT_NE(image.pixel(cellRect(0, 1).topLeft() + QPoint(1, 1)), plain);
    EXPECT_NE(image.pixel(cellRect(0, 2).topLeft() + QPoint(1, 1)), plain);
    EXPECT_EQ(image.pixel(cellRect(0, 4).topLeft() + QPoint(1, 1)), plain);
}

// --- repainting ------------------------------------------------------------------

// Counts the paints that happen while the model still has input waiting.
class PaintsWhilePending : public QObject {
public:
    PaintsWhilePending(QWidget* viewport, TerminalModel& model) : _model(model) {
        viewport->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The filter sees the event before the viewport does, so the model is asked at the very
        // moment of painting. Returning false below lets the paint go ahead.
        if (event->type() == QEvent::Paint && _model.hasPendingInput()) {
            ++count;
        }
        return false;
    }

private:
    TerminalModel& _model;
};

TEST_F(TerminalWindowTest, ALongBurstIsShownWhileItIsStillBeingTakenIn) {
    // Megabytes in one chunk are taken in slice by slice, each slice
    // notifying; the view must not keep postponing its picture to the end.
    QByteArray burst;
    for (int i = 0; burst.size() < 8 * 1024 * 1024; ++i) {
        burst += "\x1b[2K\r\x1b[1;32mreading\x1b[0m tag " + QByteArray::number(i) + "\r\n";
    }
    PaintsWhilePending paints(view->viewport(), model());
    receive(burst + "end");
    // The burst must outlast the call that delivers it. If it were taken in at once, no paint
    // could fall in between and the count below would prove nothing.
    ASSERT_TRUE(model().hasPendingInput());
    ASSERT_TRUE(waitUntil([&] { return !model().hasPendingInput(); }, 120000));
    EXPECT_GE(paints.count, 1);
    // No line break follows this text, so it stays on the last row and not on the one above.
    EXPECT_TRUE(waitShown(view->visibleRows() - 1, "end"));
}

// --- painting what changed --------------------------------------------------------

// Lines that begin with two cells in a colour of their own (from the line's
// number) and then text, so that every row on screen can be told apart.
QByteArray colouredLines(int from, int count) {
    QByteArray out;
    for (int i = from; i < from + count; ++i) {
        out += "\x1b[48;5;" + QByteArray::number(16 + (i * 7) % 216) + "m  \x1b[0m L" +
               QByteArray::number(i) + "\r\n";
    }
    return out;
}

class TerminalPainting : public test::TerminalViewFixture {
public:
    // The fixture's receive() is protected; the case actions below are lambdas outside the class
    // and need a public way in.
    void send(const QByteArray& bytes) { receive(bytes); }

protected:
    // Whether the pixels on screen show, row by row, the lines of the model
    // the view stands at: each row's background colour and whether the cell
    // after it holds a character. Any row left from before, moved by a wrong
    // amount or painted from a stale layout differs.
    bool screenShowsTheModel(QString* why = nullptr) {
        // Taken from the window's backing store, because a grab would paint the view afresh and
        // hide rows that were left stale.
        const QImage image = onScreen();
        const QColor plain = QColor::fromRgba(view->terminalPalette().ground());
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
                   std::abs(a.blue() - b.blue()) <= 1;
        };
        // The scroll bar's value is the index of the model line on the top row, so visible row r
        // shows line first + r.
        const int first = view->verticalScrollBar()->value();
        std::vector<TerminalGridCell> cells;
        for (int row = 0; row < view->visibleRows(); ++row) {
            const int index = first + row;
            if (index >= model().lineCount()) {
                break;
            }
            model().lineCells(index, cells);
            // Passing 0 as the default marks a cell without a background of its own, which is then
            // expected in the palette's ground colour.
            const quint32 bg = TerminalModel::resolve(cells[1].bg, 0);
            const QColor expected = bg == 0 ? plain : QColor::fromRgba(bg);
            const QColor shown = image.pixelColor(cellCentre(row, 1));
            const bool hasChar = cells[3].ch != 0 && cells[3].ch != U' ';
            bool ink = false;
            // One pixel is left out on each side so that a neighbour's colour or an overhanging
            // stroke is not taken for this cell's ink.
            const QRect cell = cellRect(row, 3).adjusted(1, 1, -1, -1);
            for (int y = cell.top(); y <= cell.bottom() && !ink; ++y) {
                for (int x = cell.left(); x <= cell.right() && !ink; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The differences of the three channels are added up: 20 in each makes 60 and
                    // is still background, so faint blending does not count as ink.
                    ink = std::abs(c.red() - plain.red()) + std::abs(c.green() - plain.green()) +
                              std::abs(c.blue() - plain.blue()) >
                          60;
                }
            }
            if (!near(shown, expected) || ink != hasChar) {
                if (why) {
                    *why = QStringLiteral("row %1 (line %2): colour %3, expected %4; ink %5")
                               .arg(row)
                               .arg(model().lineText(index))
                               .arg(shown.name(), expected.name())
                               .arg(ink);
                }
                return false;
            }
        }
        return true;
    }
    bool waitScreenShowsTheModel() {
        if (waitUntil([&] { return screenShowsTheModel(); })) {
            return true;
        }
        QString why;
        // The polling runs without a message, since mismatches are normal until the paint arrives.
        // One more pass after the time is up fills in which row differed.
        screenShowsTheModel(&why);
        ADD_FAILURE() << why.toStdString();
        return false;
    }
};

TEST_F(TerminalPainting, ScreenFollowsTheModelThroughScrollsClearsAndResizes) {
    QScrollBar* bar = view->verticalScrollBar();
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a few screens", [&] { receive(colouredLines(0, 60)); }},
        {"one line", [&] { receive(colouredLines(60, 1)); }},
        {"five lines at once", [&] { receive(colouredLines(61, 5)); }},
        {"more than a screen", [&] { receive(colouredLines(66, 40)); }},
        {"a line redrawn in place", [&] { receive("\x1b[A\x1b[2K\r" + colouredLines(500, 1)); }},
        {"the user scrolls back", [&] { bar->setValue(bar->value() - 7); }},
        {"lines arrive while reading", [&] { receive(colouredLines(106, 10)); }},
        {"the user scrolls forward", [&] { bar->setValue(bar->value() + 3); }},
        {"back to the newest",
         [&] {
             view->setFocus();
             QTest::keyClick(view, Qt::Key_End);
         }},
        {"the screen cleared", [&] { receive("\x1b[2J\x1b[H" + colouredLines(116, 3)); }},
        {"a region at the top scrolls",
         [&] { receive("\x1b[1;5r\x1b[5;1H" + colouredLines(119, 3) + "\x1b[r\x1b[24;1H"); }},
        {"a smaller window", [&] { host->resize(500, 300); }},
        {"more lines", [&] { receive(colouredLines(122, 30)); }},
        {"a larger font", [&] { registry.read(viewSettingProvider)->fontSize(20.0); }},
        {"lines in the larger font", [&] { receive(colouredLines(152, 4)); }},
    };
    for (const auto& [name, action] : steps) {
        SCOPED_TRACE(name);
        action();
        ASSERT_TRUE(waitScreenShowsTheModel());
    }
}

struct PaintedRowsCase {
    const char* name;
    // Takes the fixture as a parameter because the cases are created before any fixture exists.
    std::function<void(TerminalPainting&)> action;
    int firstRowFromEnd;  // the rows painted, counted from the bottom (1 = last row)
    int lastRowFromEnd;
    int firstRow;  // or counted from the top, when firstRowFromEnd is 0
    int lastRow;
};

class TerminalPaintedRows : public TerminalPainting,
                            public ::testing::WithParamInterface<PaintedRowsCase> {};

TEST_P(TerminalPaintedRows, OnlyTheRowsThatChangedArePainted) {
    const PaintedRowsCase& c = GetParam();
    receive(colouredLines(0, 100));
    ASSERT_TRUE(waitFlushed());
    ASSERT_TRUE(waitScreenShowsTheModel());
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() - 10);
    ASSERT_TRUE(waitScreenShowsTheModel());
    bar->setValue(bar->maximum());
    ASSERT_TRUE(view->isFollowing());
    ASSERT_TRUE(waitScreenShowsTheModel());

    // Installed only after the view is back at the newest line and its picture is right, so paints
    // caused by the preparation are not counted.
    test::PaintCounter paints(view->viewport());
    c.action(*this);
    // Both conditions are needed: until the action's input is taken in, the old picture still
    // matches the old model, and only a recorded paint shows that something has happened.
    ASSERT_TRUE(waitUntil([&] { return !paints.painted.isEmpty() && screenShowsTheModel(); }));
    const int rows = view->visibleRows();
    // With 24 rows, the pair 2 and 1 gives rows 22 to 23, and 4 and 1 gives rows 20 to 23. A first
    // value of 0 selects the rows counted from the top.
    const int first = c.firstRowFromEnd ? rows - c.firstRowFromEnd : c.firstRow;
    const int last = c.firstRowFromEnd ? rows - c.lastRowFromEnd : c.lastRow;
    // Cell edges can be fractional, so the allowed area is rounded outwards to whole pixels. Only
    // top and bottom are compared; the width painted does not matter here.
    const QRect allowed = view->cellRect(first, 0).united(view->cellRect(last, 0)).toAlignedRect();
    const QRect painted = paints.painted.boundingRect();
    EXPECT_GE(painted.top(), allowed.top()) << "rows " << first << ".." << last;
    EXPECT_LE(painted.bottom(), allowed.bottom()) << "rows " << first << ".." << last;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TerminalPaintedRows,
    ::testing::Values(
        // The row that got the text and the new row under it.
        PaintedRowsCase{"aLineArrives", [](auto& t) { t.send(colouredLines(100, 1)); }, 2, 1, 0, 0},
        PaintedRowsCase{"threeLinesArrive", [](auto& t) { t.send(colouredLines(100, 3)); }, 4, 1, 0,
                        0},
        PaintedRowsCase{"aLineChangesInPlace",
                        [](auto& t) {
                            // ESC 7 saves the cursor and ESC 8 restores it, so the cursor ends
                            // where it was. The literals are split because a digit straight after
                            // \x1b would be read as part of the hex escape. Cursor positions count
                            // from 1, so 3;1 is row 2, the row this case allows.
                            t.send(
                                "\x1b"
                                "7\x1b[3;1H\x1b[2K\x1b[44m  \x1b[0m x\x1b"
                                "8");
                        },
                        0, 0, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- mode switch ---------------------------------------------------------------

TEST_F(TerminalWindowTest, ContentsSurviveSwitchingEmulationOffAndOn) {
    receive("\x1b[33mkept\x1b[0m\r\nalso kept");
    ASSERT_TRUE(waitShown(1, "also kept"));

    // Off: the page drops the view, and received lines go to the collection.
    registry.read(commSettingProvider)->terminalEmulation(false);
    // Deleting the view also removes it from its parent, so the host does not delete it again. The
    // model belongs to the registry and keeps its contents.
    delete view;
    view = nullptr;
    receive("a line\r\n");
    EXPECT_EQ(responses()->fullCollection().size(), 1);

    registry.read(commSettingProvider)->terminalEmulation(true);
    // Stored in the fixture's own pointer, which its waiting and grabbing helpers use from here
    // on.
    view = new TerminalWindow(registry, host.get());
    host->layout()->addWidget(view);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    EXPECT_TRUE(waitShown(0, "kept"));
    EXPECT_EQ(view->visibleLineText(1), "also kept");
    // Still in its colour: yellow text leaves pixels far redder than blue.
    const QImage image = grab();
    const QRect cell = cellRect(0, 0);
    int yellowish = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Letters at the normal size are mostly blended edges, so no exact yellow is expected.
            // A red excess of more than 40 over blue is enough, which grey text on a neutral
            // ground does not reach.
            yellowish += c.red() - c.blue() > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(yellowish, 0);
}

}  // namespace
}  // namespace quillon
