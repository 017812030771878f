// Line feeds and carriage returns kept inside a received line: drawn as
// marks of their own, told apart at a glance, in the line view.
#include "response_side_fixture.h"

#include "widgets/line_ending_marks.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Pixels that differ between two images of one size.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

QImage markImage(char16_t c, QSize cell) {
    QImage image(cell, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawLineEndingMark(painter, QRectF(QPointF(0, 0), cell), c, Qt::black);
    return image;
}

TEST(LineEndingMarks, EachKindHasItsOwnMarkAtEveryCellSize) {
    for (const QSize cell : {QSize(7, 13), QSize(8, 16), QSize(10, 20), QSize(16, 32)}) {
        const QImage lf = markImage(u'\n', cell);
        const QImage cr = markImage(u'\r', cell);
        QImage blank(cell, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        const int area = cell.width() * cell.height();
        EXPECT_GT(differingPixels(lf, blank), area / 12) << cell.width();
        EXPECT_GT(differingPixels(cr, blank), area / 12) << cell.width();
        EXPECT_GT(differingPixels(lf, cr), area / 12) << cell.width();
        // The bytes and their pictures draw alike; anything else draws nothing.
        EXPECT_EQ(differingPixels(markImage(kLineFeedPicture, cell), lf), 0);
        EXPECT_EQ(differingPixels(markImage(kCarriageReturnPicture, cell), cr), 0);
        EXPECT_EQ(differingPixels(markImage(u'x', cell), blank), 0);
    }
}

TEST(LineEndingMarks, TextKeepsItsCellsWithTheMarksBlank) {
    EXPECT_EQ(blankDrawnMarks(QString::fromUtf16(u"a\u240Ab\u240Dc\u2409")),
              QString::fromUtf16(u"a b c\u2409"));
    EXPECT_EQ(keepIfMarked("a\rb"), "a\rb");
    EXPECT_EQ(keepIfMarked("a\nb"), "a\nb");
    EXPECT_EQ(keepIfMarked("a\tb"), "");
    EXPECT_FALSE(hasDrawnMarks(u"plain"));
    EXPECT_TRUE(hasDrawnMarks(u"\u240D"));
}

using LineEndingMarksView = test::ResponseSideTest;

TEST_F(LineEndingMarksView, ACarriageReturnAndALineFeedInALineLookDifferent) {
    show();
    data->fullCollection().addLine(u"a\rb");
    data->fullCollection().addLine(u"a\nb");
    data->fullCollection().addLine(u"a b");
    data->notifyListeners();
    ASSERT_TRUE(settled(3));
    const QImage image = lines()->viewport()->grab().toImage();
    const double charWidth = lines()->charWidth();
    const int lineHeight = lines()->lineHeight();
    // A character's cell, a pixel in from each side.
    const auto cellAt = [&](int row, int column) {
        const int top = cell(row, column).y() - lineHeight / 2;
        return image.copy(int(6 + column * charWidth) + 1, top + 1, int(charWidth) - 2,
                          lineHeight - 2);
    };
    const QImage cr = cellAt(0, 1);
    const QImage lf = cellAt(1, 1);
    const QImage space = cellAt(2, 1);
    const int area = cr.width() * cr.height();
    EXPECT_GT(differingPixels(cr, space), area / 15);
    EXPECT_GT(differingPixels(lf, space), area / 15);
    EXPECT_GT(differingPixels(cr, lf), area / 15) << "the two marks look alike";
    // The text around them keeps its columns.
    for (int row : {0, 1}) {
        EXPECT_EQ(differingPixels(cellAt(row, 0), cellAt(2, 0)), 0) << row;
        EXPECT_EQ(differingPixels(cellAt(row, 2), cellAt(2, 2)), 0) << row;
    }
}

}  // namespace
}  // namespace quillon
