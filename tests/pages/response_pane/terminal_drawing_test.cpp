// How the terminal view draws what the model holds: its colours in both
// themes, the grid, line and block characters, line sizes and attributes.
#include "terminal_view_fixture.h"

#include "view_logic/terminal_palette.h"

#include <QPalette>

#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using test::waitUntil;

// Judges drawing by the pixels of grabbed pictures. receive() hands bytes to the model and the
// view paints later, so a test waits with shows(), settled() or waitUntil() before it trusts a
// picture. Positions come from cellRect() and cellCentre(), which keeps the checks free of fixed
// pixel coordinates when the font size changes.
class TerminalDrawing : public test::TerminalViewFixture {
protected:
    // The cursor's block would stand beside the characters looked at.
    TerminalDrawing() { receive("\x1b[?25l"); }

    // Frame theme and Qt palette are set as a pair, because the view's base colour is read from
    // its palette. Running the event loop once lets posted changes arrive before the caller grabs
    // a picture.
    void useTheme(const Theme& theme) {
        setFrameTheme(host.get(), theme);
        host->setPalette(themePalette(theme));
        QApplication::processEvents();
    }
    // Leaves UTF-8 mode on for whatever is received later. The text ends at its first zero byte,
    // so such a byte cannot be sent this way.
    void utf8(const char* text) {
        model().setUtf8(true);
        receive(QByteArray(text));
    }
    // A new font size changes the cell width and with it the number of columns. Waiting until
    // model and view agree on that number keeps later cell positions from being mixed with the old
    // grid.
    void fontSize(double points) {
        registry.read(viewSettingProvider)->fontSize(points);
        waitUntil([&] { return model().cols() == view->visibleColumns(); });
    }
    // Waits until the screen shows the model's row `row` as `text`.
    bool shows(int row, const QString& text) { return waitShown(row, text) && settled(); }
    // Says that the model has taken its input, not that the view has painted it, so checks for ink
    // mostly poll on top of this.
    bool settled() {
        QApplication::processEvents();
        return waitUntil([&] { return !model().hasPendingInput(); });
    }
    QRgb ground() { return view->terminalPalette().ground(); }
    // A pixel that differs from the ground as ink does, not as a rounding.
    static bool isInk(QRgb pixel, QRgb ground) {
        // Sums the differences of the three channels and ignores alpha: 10 + 15 + 15 = 40 is still
        // ground, 41 is ink.
        return std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground)) +
                   std::abs(qBlue(pixel) - qBlue(ground)) >
               40;
    }
    // united() gives the smallest rectangle around both cells, so the cells between them are
    // included.
    QRect cells(int row, int firstCol, int lastCol) {
        return cellRect(row, firstCol).united(cellRect(row, lastCol));
    }
};

// --- colours ------------------------------------------------------------------------

class TerminalContrast : public TerminalDrawing, public ::testing::WithParamInterface<bool> {};

TEST_P(TerminalContrast, DefaultTextAndThePaletteReadOnTheGround) {
    const bool dark = GetParam();
    useTheme(dark ? darkTheme() : lightTheme());
    fontSize(20);
    // A full block is its colour edge to edge: its centre is the text colour.
    std::string line = "\xE2\x96\x88 ";
    for (int i = 0; i < 16; ++i) {
        // Colours 0 to 7 have codes 30 to 37, and 8 to 15 have 90 to 97: colour 9 is 90 + 9 - 8 =
        // 91. The reset after each block keeps the space behind it plain.
        line += "\x1b[" + std::to_string(i < 8 ? 30 + i : 90 + i - 8) + "m\xE2\x96\x88\x1b[0m ";
    }
    utf8(line.c_str());
    // 17 blocks with a space between neighbours: the default colour first, then the 16 of the
    // palette. The space sent last is not part of the text compared.
    ASSERT_TRUE(shows(0, QString::fromUtf8("█ ") + QString::fromUtf8("█ ").repeated(15) +
                             QString::fromUtf8("█")));
    const QImage image = grab();
    // Column 1 is the space after the first block, so this is the ground as painted, not as the
    // palette reports it.
    const QRgb groundShown = image.pixel(cellCentre(0, 1));
    const QRgb text = image.pixel(cellCentre(0, 0));
    EXPECT_GE(contrastRatio(text, groundShown), 4.5) << std::hex << text << " on " << groundShown;
    for (int i = 0; i < 16; ++i) {
        // Blocks stand in the even columns, and column 0 is the default text, so colour i is at 2
        // + 2 * i: colour 15 is in column 32.
        const QRgb colour = image.pixel(cellCentre(0, 2 + 2 * i));
        EXPECT_GE(contrastRatio(colour, groundShown), 3.0)
            << "colour " << i << ": " << std::hex << colour << " on " << groundShown;
        // Where a colour already reads well it is the device's own.
        const quint32 described = TerminalModel::paletteColor(i);
        if (contrastRatio(described, groundShown) >= 3.0) {
            EXPECT_EQ(colour, described) << "colour " << i;
        }
    }
    if (dark) {
        // The described colours, where they read well.
        const QColor card = view->palette().color(QPalette::Base);
        // The dark ground is 60 percent card colour and 40 percent 0x1E, which is 30. A card
        // channel of 40 gives 24 + 12 = 36, and the tolerance of 1 allows for rounding.
        const auto over = [](int under) { return under * 0.6 + 0x1E * 0.4; };
        EXPECT_NEAR(qRed(groundShown), over(card.red()), 1.0);
        EXPECT_NEAR(qGreen(groundShown), over(card.green()), 1.0);
        EXPECT_NEAR(qBlue(groundShown), over(card.blue()), 1.0);
        EXPECT_EQ(text, 0xFFCCCCCCu);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, TerminalContrast, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST_F(TerminalDrawing, BoldInABaseColourIsShownBright) {
    utf8(
        "\x1b[31m\xE2\x96\x88\x1b[1m\xE2\x96\x88\x1b[0;1;38;5;1m\xE2\x96\x88"
        "\x1b[0;1;38;5;9m\xE2\x96\x88");
    ASSERT_TRUE(shows(0, QString::fromUtf8("████")));
    const QImage image = grab();
    const TerminalPalette& p = view->terminalPalette();
    EXPECT_EQ(image.pixel(cellCentre(0, 0)), p.onGround(1));
    // Bold moves a base colour up by 8, so 1 becomes 9. The next check shows the same when colour
    // 1 is chosen through the 38;5 form.
    EXPECT_EQ(image.pixel(cellCentre(0, 1)), p.onGround(9));
    EXPECT_EQ(image.pixel(cellCentre(0, 2)), p.onGround(9));
    // Colour 9 is bright already, and bold must not move it further.
    EXPECT_EQ(image.pixel(cellCentre(0, 3)), p.onGround(9));
}

// --- the grid ---------------------------------------------------------------------------

// Every character's ink stays inside its own cell (two for a wide one),
// however wide the face draws it.
TEST_F(TerminalDrawing, NoGlyphsInkLeavesItsCell) {
    fontSize(24);
    // In "\x1b[1mm" the first m ends the bold sequence and the second is the letter drawn;
    // "\x1b[1mW" is a bold W.
    const std::vector<const char*> characters = {"m",
                                                 "w",
                                                 "W",
                                                 "M",
                                                 "@",
                                                 "\x1b[1mm",
                                                 "\x1b[1mW",
                                                 "\xE2\x89\xA4" /* ≤ */,
                                                 "\xE2\x89\xA5" /* ≥ */,
                                                 "\xE2\x80\xA6" /* … */,
                                                 "\xE2\x87\xB6" /* ⇶ */,
                                                 "\xE4\xB8\xAD" /* 中 */,
                                                 "\xE6\x96\x87" /* 文 */,
                                                 "\xF0\x9F\x98\x80" /* 😀 */,
                                                 "\xEF\xB7\xBA" /* ﷺ */,
                                                 "\xF0\x9D\x95\x8E" /* 𝕎 */,
                                                 "\xC3\x86" /* Æ */,
                                                 "\xE2\x97\x8F" /* ● */,
                                                 "\xE2\x86\x94" /* ↔ */};
    // Returns the box around the ink in the top left corner of the screen. The character is placed
    // at row 1, column 1, so there is room on each side for stray ink to be seen. Without ink the
    // box stays null, which isEmpty() reports as true.
    const auto inkIn = [&](const QImage& image) {
        const QRgb g = ground();
        QRect box;
        for (int y = 0; y < cellRect(3, 0).bottom(); ++y) {
            for (int x = 0; x < cellRect(0, 5).right(); ++x) {
                if (isInk(image.pixel(x, y), g)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    for (const char* ch : characters) {
        SCOPED_TRACE(ch);
        // The view takes the model's changes at its own pace: first a blank
        // screen, so that ink seen next is this character's, not the last one's.
        utf8("\x1b[?25l\x1b[0m\x1b[2J");
        ASSERT_TRUE(settled());
        ASSERT_TRUE(waitUntil([&] { return inkIn(grab()).isEmpty(); }));
        // The sequence counts rows and columns from 1, the model from 0, so 2;2 is cell(1, 1).
        utf8((std::string("\x1b[2;2H") + ch + "\x1b[0m").c_str());
        ASSERT_TRUE(waitUntil([&] { return model().cell(1, 1).text.size() > 0; }));
        ASSERT_TRUE(settled());
        // The last column is 1 + width - 1, which is width itself: a wide character owns columns 1
        // to 2, a normal one column 1 alone.
        const int width = std::max(1, model().cell(1, 1).width);
        const QRect own = cells(1, 1, width);
        QRect inkBox;
        // The box comes from the same picture that ended the wait, so it is not measured on a
        // later one.
        ASSERT_TRUE(waitUntil([&] {
            inkBox = inkIn(grab());
            return !inkBox.isEmpty();
        }));
        EXPECT_TRUE(own.contains(inkBox))
            << "ink " << inkBox.x() << "," << inkBox.y() << " " << inkBox.width() << "x"
            << inkBox.height() << " cell " << own.x() << "," << own.y() << " " << own.width() << "x"
            << own.height();
    }
}

TEST_F(TerminalDrawing, TheGridIsTheMonospacedFace) {
    // QFontInfo describes the font that was really found, while QFont would repeat the family
    // asked for even if another took its place.
    EXPECT_TRUE(QFontInfo(viewFont(FontRole::terminal, 13)).fixedPitch());
    EXPECT_EQ(QFontInfo(viewFont(FontRole::terminal, 13)).family(), "DejaVu Sans Mono");
}

// --- line and block characters -------------------------------------------------------------

// Lines run without a gap across cells and rows, at any font size.
TEST_F(TerminalDrawing, LinesJoinAcrossCellsAndRows) {
    struct Case {
        const char* name;
        const char* bytes;
        // The box is sent as plain letters that the DEC graphics set turns into lines, rather than
        // as the line characters in UTF-8.
        bool viaDecGraphics;
    };
    const std::vector<Case> cases = {
        {"light",
         "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90\r\n"
         "\xE2\x94\x82  \xE2\x94\x82\r\n"
         "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98",
         false},
        {"heavy",
         "\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x81\xE2\x94\x93\r\n"
         "\xE2\x94\x83  \xE2\x94\x83\r\n"
         "\xE2\x94\x97\xE2\x94\x81\xE2\x94\x81\xE2\x94\x9B",
         false},
        {"double",
         "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\r\n"
         "\xE2\x95\x91  \xE2\x95\x91\r\n"
         "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D",
         false},
        {"decGraphics", "\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(B", true},
    };
    // Cell edges fall on different pixels at each size, so a gap can appear at one size and be
    // missing at another.
    for (const double points : {7.0, 13.0, 17.5, 31.0}) {
        fontSize(points);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(points));
            if (c.viaDecGraphics) {
                // The cases before this one left UTF-8 mode on through utf8(). The bytes end with
                // "\x1b(B", which goes back to ASCII for the next size.
                model().setUtf8(false);
                receive(QByteArray("\x1b[2J\x1b[H") + c.bytes);
            } else {
                utf8((std::string("\x1b[2J\x1b[H") + c.bytes).c_str());
            }
            // Row 2 arrives last, so its four characters mean that the model has the whole box.
            ASSERT_TRUE(waitUntil([&] { return model().rowText(2).size() == 4; }));
            ASSERT_TRUE(settled());
            // Rows with ink all along the top edge across the boundaries
            // of its cells; columns down the left edge across the
            // boundaries of its rows; the middle of the box empty.
            const auto joined = [&] {
                // Grabbed inside the check, so each poll looks at a fresh picture; the view may
                // paint after the model has settled.
                const QImage image = grab();
                const QRgb g = ground();
                const QRect top = cells(0, 0, 3);
                const QRect left = cellRect(0, 0).united(cellRect(2, 0));
                int fullRows = 0;
                for (int y = top.top(); y <= top.bottom(); ++y) {
                    bool full = true;
                    // Covers the two middle cells and 2 pixels of each corner cell, which crosses
                    // three cell boundaries. With cells 10 wide from 0, x runs from 8 to 31. The
                    // corners are not searched further, as their lines start inside the cell.
                    for (int x = cellRect(0, 1).left() - 2; x <= cellRect(0, 2).right() + 2 && full;
                         ++x) {
                        full = isInk(image.pixel(x, y), g);
                    }
                    fullRows += full ? 1 : 0;
                }
                int fullColumns = 0;
                for (int x = left.left(); x <= left.right(); ++x) {
                    bool full = true;
                    // The same for the left side: all of row 1 and 2 or 3 pixels of the rows above
                    // and below, across both row boundaries.
                    for (int y = cellRect(0, 0).bottom() - 2; y <= cellRect(2, 0).top() + 2 && full;
                         ++y) {
                        full = isInk(image.pixel(x, y), g);
                    }
                    fullColumns += full ? 1 : 0;
                }
                // Heavy and double lines may fill more than one row of pixels, so one is the
                // minimum. The empty middle keeps a fully inked picture from passing.
                return fullRows >= 1 && fullColumns >= 1 &&
                       !isInk(image.pixel(cellCentre(1, 1)), g);
            };
            EXPECT_TRUE(waitUntil(joined));
        }
    }
}

TEST_F(TerminalDrawing, DecScanLinesAndControlPicturesAreDrawn) {
    fontSize(24);
    // Scan lines 1, 3, 5 (the horizontal line), 7 and 9, then the six control pictures.
    receive("\x1b(0opqrs bcdehi\x1b(B");
    ASSERT_TRUE(waitUntil([&] { return model().rowText(0).size() == 12; }));
    ASSERT_TRUE(settled());
    const QImage image = grab();
    const QRgb g = ground();
    // A column without ink leaves inkRow at -1, which is not above the starting value, so a
    // missing scan line fails even in column 0.
    int previous = -1;
    for (int col = 0; col < 5; ++col) {
        const QRect cell = cellRect(0, col);
        int inkRow = -1;
        // Stops at the first ink from the top along the cell's middle. Each scan line must start
        // lower than the one before it, which checks their order without fixing exact heights.
        for (int y = cell.top(); y <= cell.bottom() && inkRow < 0; ++y) {
            if (isInk(image.pixel(cell.center().x(), y), g)) {
                inkRow = y;
            }
        }
        EXPECT_GT(inkRow, previous) << "scan line in column " << col;
        previous = inkRow;
    }
    // Column 5 holds the space between the two groups.
    for (int col = 6; col < 12; ++col) {
        const QRect cell = cellRect(0, col);
        int ink = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                ink += isInk(image.pixel(x, y), g) ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 10) << "control picture in column " << col;
    }
}

TEST_F(TerminalDrawing, BlocksFillTheirPartOfTheCellExactly) {
    fontSize(20);
    utf8("\xE2\x96\x88\xE2\x96\x80\xE2\x96\x84\xE2\x96\x8C\xE2\x96\x90");  // █▀▄▌▐
    ASSERT_TRUE(shows(0, QString::fromUtf8("█▀▄▌▐")));
    // part says whether a pixel should be inked, and the result must agree for each pixel of the
    // cell, so ink that is missing and ink that spills over both fail.
    const auto inked = [&](int col, bool (*part)(QPoint, QRect)) {
        const QImage image = grab();
        const QRect cell = cellRect(0, col);
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (isInk(image.pixel(x, y), ground()) != part(QPoint(x, y), cell)) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(waitUntil([&] { return inked(0, [](QPoint, QRect) { return true; }); }));
    // The halves split at height / 2 rounded down. In a cell 23 high the upper block has 11 rows
    // and the lower one 12, so together they fill the cell without overlapping.
    EXPECT_TRUE(inked(1, [](QPoint p, QRect c) { return p.y() < c.top() + c.height() / 2; }));
    EXPECT_TRUE(inked(2, [](QPoint p, QRect c) { return p.y() >= c.top() + c.height() / 2; }));
    EXPECT_TRUE(inked(3, [](QPoint p, QRect c) { return p.x() < c.left() + c.width() / 2; }));
    EXPECT_TRUE(inked(4, [](QPoint p, QRect c) { return p.x() >= c.left() + c.width() / 2; }));
}

// --- line sizes --------------------------------------------------------------------------------

TEST_F(TerminalDrawing, DoubleWidthLinesTakeTwoCellsACharacter) {
    fontSize(20);
    // "\x1b#6" makes only the line it is sent on double width. The same three characters follow on
    // row 1 at normal size for comparison.
    utf8("\x1b#6\xE2\x96\x88 \xE2\x96\x88\r\n\xE2\x96\x88 \xE2\x96\x88");
    ASSERT_TRUE(shows(1, QString::fromUtf8("█ █")));
    // At normal size the text would end in column 2, so ink in column 5 means that the
    // double-width line has been painted.
    ASSERT_TRUE(waitUntil([&] { return isInk(grab().pixel(cellCentre(0, 5)), ground()); }));
    const QImage image = grab();
    const QRgb g = ground();
    // Row 0: cells 0-1 and 4-5 inked, 2-3 not; row 1 at normal size.
    for (const auto& [col, ink] : std::vector<std::pair<int, bool>>{
             {0, true}, {1, true}, {2, false}, {3, false}, {4, true}, {5, true}}) {
        EXPECT_EQ(isInk(image.pixel(cellCentre(0, col)), g), ink) << "row 0, column " << col;
    }
    for (const auto& [col, ink] :
         std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}, {3, false}}) {
        EXPECT_EQ(isInk(image.pixel(cellCentre(1, col)), g), ink) << "row 1, column " << col;
    }
}

TEST_F(TerminalDrawing, DoubleHeightLinesShowTheirHalvesOfOneLargeLine) {
    fontSize(20);
    // The upper and lower halves are two rows of their own, and the bar has to be sent on both.
    // "\x1b#3" makes a row the upper half and "\x1b#4" the lower; the third row is a normal bar.
    receive("\x1b#3|\r\n\x1b#4|\r\n|");
    ASSERT_TRUE(shows(2, "|"));
    ASSERT_TRUE(waitUntil([&] { return isInk(grab().pixel(cellCentre(2, 0)), ground()); }));
    const QImage image = grab();
    const QRgb g = ground();
    // The bar of the large line runs from one row into the next without a
    // break, and is twice as wide as the bar of a normal line.
    const auto inkColumns = [&](int y) {
        // Gives the first inked x and the number of inked pixels on one line of pixels, over four
        // cells. Without ink it gives -1 and 0.
        int first = -1;
        int count = 0;
        for (int x = cellRect(0, 0).left(); x <= cellRect(0, 3).right(); ++x) {
            if (isInk(image.pixel(x, y), g)) {
                first = first < 0 ? x : first;
                ++count;
            }
        }
        return std::pair{first, count};
    };
    // The first pixel line of row 1, so boundary - 1 is the last of row 0; the two lines touch
    // where the halves meet.
    const int boundary = cellRect(1, 0).top();
    const auto above = inkColumns(boundary - 1);
    const auto below = inkColumns(boundary);
    EXPECT_GT(above.second, 0);
    EXPECT_NEAR(above.first, below.first, 1);
    EXPECT_NEAR(above.second, below.second, 1);
    const auto normal = inkColumns(cellCentre(2, 0).y());
    // One pixel of rounding is allowed: a normal bar 2 wide needs a large one of at least 3.
    EXPECT_GE(above.second, 2 * normal.second - 1);
    // The large bar is centred in two cells, the normal one in one.
    EXPECT_GT(above.first, normal.first + cellRect(0, 0).width() / 2 - 2);
}

// --- attributes
// -----------------------------------------------------------------------------------

TEST_F(TerminalDrawing, DoubleUnderlineIsTwoLines) {
    fontSize(24);
    // Spaces are underlined, so the underline is the only ink in each cell: code 4 for one line,
    // 21 for two.
    receive("\x1b[4m \x1b[21m \x1b[0m");
    const auto bands = [&](int col) {
        const QImage image = grab();
        const QRect cell = cellRect(0, col);
        int count = 0;
        bool inBand = false;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            bool full = true;
            for (int x = cell.left(); x <= cell.right() && full; ++x) {
                full = isInk(image.pixel(x, y), ground());
            }
            // Counts where a run of filled pixel lines begins, so thickness does not matter:
            // filled, filled, empty, filled makes 2 bands.
            count += full && !inBand ? 1 : 0;
            inBand = full;
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return bands(0) == 1; }));
    EXPECT_EQ(bands(1), 2);
}

TEST_F(TerminalDrawing, BlinkingTextBlinksOnlyWhileOnScreen) {
    fontSize(20);
    receive("plain text");
    ASSERT_TRUE(shows(0, "plain text"));
    // Nothing blinks: no timer of the view's own runs.
    EXPECT_FALSE(view->isBlinking());

    utf8("\r\n\x1b[5m\xE2\x96\x88\xE2\x96\x88\x1b[0m");
    ASSERT_TRUE(shows(1, QString::fromUtf8("██")));
    const QPoint blinking = cellCentre(1, 0);
    ASSERT_TRUE(waitUntil([&] { return isInk(grab().pixel(blinking), ground()); }));
    EXPECT_TRUE(view->isBlinking());
    // Off and on again, on screen (the window's own pixels).
    ASSERT_TRUE(waitUntil([&] { return !isInk(onScreen().pixel(blinking), ground()); }));
    ASSERT_TRUE(waitUntil([&] { return isInk(onScreen().pixel(blinking), ground()); }));
    // The plain text stays all the while.
    const QImage image = onScreen();
    // Counted on the picture in which the blinking text has just come back; the plain row must
    // have its ink there too.
    int plainInk = 0;
    for (int y = cellRect(0, 0).top(); y <= cellRect(0, 0).bottom(); ++y) {
        for (int x = cellRect(0, 0).left(); x <= cellRect(0, 0).right(); ++x) {
            plainInk += isInk(image.pixel(x, y), ground()) ? 1 : 0;
        }
    }
    EXPECT_GT(plainInk, 10);

    // Hidden (emulation switched off), nothing wakes; shown again, it blinks on.
    host->hide();
    // No wait here: hiding has to stop the blinking within the call. Starting again after show()
    // may take a moment and is polled.
    EXPECT_FALSE(view->isBlinking());
    host->show();
    EXPECT_TRUE(waitUntil([&] { return view->isBlinking(); }));

    // Cleared away: the timer stops.
    receive("\x1b[2J");
    EXPECT_TRUE(waitUntil([&] { return !view->isBlinking(); }));

    // Scrolled out of view: the same.
    receive("\x1b[H\x1b[5mblink\x1b[0m");
    ASSERT_TRUE(waitUntil([&] { return view->isBlinking(); }));
    QByteArray lines;
    // More line feeds than the screen has rows. With 24 rows, 23 of the 26 bring the cursor from
    // the top to the bottom and the other 3 scroll, so the blinking row 0 leaves the screen.
    for (int i = 0; i < view->visibleRows() + 2; ++i) {
        lines += "\r\nline";
    }
    receive(lines);
    EXPECT_TRUE(waitUntil([&] { return !view->isBlinking(); }));
}

}  // namespace
}  // namespace quillon
