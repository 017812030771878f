// Stored carriage returns and line feeds in the command editor: no font has
// their control pictures, so each is drawn as its own mark, and the two must
// be told apart at a glance in both themes.

#include "command_side_fixture.h"
#include "core/app_directory.h"
#include "core/theme_mode.h"
#include "widgets/line_break_mark.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace quillon::test {
namespace {

// Pixels of `image` inside `rect` that differ clearly from `ground`.
int inkIn(const QImage& image, const QRect& rect, const QColor& ground) {
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                          std::abs(c.blue() - ground.blue());
            ink += d > 90 ? 1 : 0;
        }
    }
    return ink;
}

// Pixels that differ clearly between two equally sized images.
int difference(const QImage& a, const QImage& b) {
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            differ += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                  std::abs(p.blue() - q.blue()) >
                              90
                          ? 1
                          : 0;
        }
    }
    return differ;
}

TEST(LineBreakMark, TheTwoControlPicturesAreTheTwoMarksAndNothingElseIs) {
    LineBreakMark mark{};
    ASSERT_TRUE(lineBreakMarkOf(QChar(0x240D), &mark));
    EXPECT_EQ(mark, LineBreakMark::carriageReturn);
    ASSERT_TRUE(lineBreakMarkOf(QChar(0x240A), &mark));
    EXPECT_EQ(mark, LineBreakMark::lineFeed);
    for (const char16_t other : {u'\r', u'\n', u'\u2409', u'\u2424', u'C', u' '}) {
        EXPECT_FALSE(lineBreakMarkOf(QChar(other), &mark)) << int(other);
    }
}

// At the sizes the editor's fonts give a mark's cell (nearly three glyphs
// wide), each mark has ink and the two differ.
TEST(LineBreakMark, EachMarkIsDrawnAndTheTwoDifferAtEverySize) {
    for (const QSize cell : {QSize(20, 15), QSize(29, 20), QSize(44, 34)}) {
        SCOPED_TRACE(cell.width());
        QImage cr(cell, QImage::Format_ARGB32);
        QImage lf(cell, QImage::Format_ARGB32);
        for (auto [image, mark] : {std::pair{&cr, LineBreakMark::carriageReturn},
                                   std::pair{&lf, LineBreakMark::lineFeed}}) {
            image->fill(Qt::white);
            QPainter painter(image);
            paintLineBreakMark(painter, QRectF(QPointF(0, 0), QSizeF(cell)), mark, Qt::black);
        }
        EXPECT_GT(inkIn(cr, cr.rect(), Qt::white), cell.width());
        EXPECT_GT(inkIn(lf, lf.rect(), Qt::white), cell.width());
        // Inside the common box outline: the letters, which must differ.
        const QRect letters = cr.rect().adjusted(3, 3, -3, -3);
        const int inkCr = inkIn(cr, letters, Qt::white);
        const int inkLf = inkIn(lf, letters, Qt::white);
        EXPECT_GT(difference(cr.copy(letters), lf.copy(letters)), std::min(inkCr, inkLf) / 5)
            << "the marks look alike";
    }
}

class LineBreakMarksInEditor : public CommandSideFixture,
                               public ::testing::WithParamInterface<bool> {};

// "ab", CR, LF, "c" as stored: the editor shows a mark for each, with room
// for it, the two unlike each other, and the stored bytes stay as they were.
TEST_P(LineBreakMarksInEditor, CarriageReturnAndLineFeedShowAsDifferentMarks) {
    const bool dark = GetParam();
    registry().read(themeProvider)->setValue(dark ? ThemeMode::dark : ThemeMode::light);
    // A command file as another program wrote it.
    const QString path = getApplicationDirectory(registry(), QStringLiteral("commands")) +
                         QStringLiteral("marks.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"cmdLines":[{"lineNo":1,"payload":"ab\r\nc"}],"scrollPosition":0.0})");
    f.close();
    ASSERT_TRUE(store->openFile(path));
    ASSERT_TRUE(waitUntil([&] { return editor->document()->firstBlock().text().size() == 5; }))
        << editor->toPlainText().toStdString();
    ASSERT_EQ(editor->document()->firstBlock().text(), QStringLiteral(u"ab\u240D\u240Ac"));

    const auto cellOf = [&](int position) {
        QTextCursor c(editor->document());
        c.setPosition(position);
        const QRect from = editor->cursorRect(c);
        c.setPosition(position + 1);
        const QRect to = editor->cursorRect(c);
        return QRect(QPoint(from.left(), from.top()), QPoint(to.left() - 1, from.bottom()));
    };
    const QRect cr = cellOf(2);
    const QRect lf = cellOf(3);
    const QRect letter = cellOf(0);
    // Room for a mark of two letters: wider than a letter of the text.
    EXPECT_GT(cr.width(), letter.width() * 2) << cr.width() << " vs " << letter.width();
    // The fallback glyphs under the marks may differ by a pixel.
    EXPECT_NEAR(cr.width(), lf.width(), 2);

    editor->viewport()->repaint();
    const QImage shot = editor->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor ground = editor->viewport()->palette().color(QPalette::Base);
    const int inkCr = inkIn(shot, cr, ground);
    const int inkLf = inkIn(shot, lf, ground);
    EXPECT_GT(inkCr, cr.width()) << "no CR mark";
    EXPECT_GT(inkLf, lf.width()) << "no LF mark";
    const QSize common(std::min(cr.width(), lf.width()), cr.height());
    EXPECT_GT(
        difference(shot.copy(QRect(cr.topLeft(), common)), shot.copy(QRect(lf.topLeft(), common))),
        std::min(inkCr, inkLf) / 4)
        << "CR and LF look alike";

    const QList<QByteArray> stored = storedPayloads();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], QByteArray("ab\r\nc"));
}

INSTANTIATE_TEST_SUITE_P(Themes, LineBreakMarksInEditor, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace quillon::test
