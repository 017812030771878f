/*
 * Checks how one stored line becomes display text: which parts are plain, grey or command-styled,
 * where it breaks into hard lines, and which text a range of bytes occupies. Each test puts a
 * single line into a RespCollection, chooses the view settings and builds a ResponseRowText for
 * row 0. The table cases compare a compact notation that styled() assembles from the pieces of
 * each hard line. The later tests ask for text and ranges by offset.
 */
#include "provider/response_row_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// A row's text written with its styles: [grey], {command}, plain as is.
std::string styled(const ResponseRowText& row) {
    // Reused for each hard line, so pieces() has to replace the contents; if it appended, "A\rB"
    // would come out as "A|AB".
    std::vector<ResponseRowText::Piece> pieces;
    std::string out;
    const auto& starts = row.hardLineStarts();
    for (std::size_t h = 0; h < starts.size(); ++h) {
        if (h > 0) {
            out += '|';
        }
        row.pieces(starts[h], row.hardLineEnd(h), pieces);
        for (const auto& piece : pieces) {
            const std::string text = piece.text.toStdString();
            switch (piece.style) {
                case RowTextStyle::plain:
                    out += text;
                    break;
                case RowTextStyle::grey:
                    out += "[" + text + "]";
                    break;
                case RowTextStyle::command:
                    out += "{" + text + "}";
                    break;
            }
        }
    }
    return out;
}

struct RowCase {
    const char* name;
    QByteArray bytes;
    bool command;
    LineEnding ending;
    bool hex;
    bool lineEndings;
    std::string expected;  // hard lines joined by |
};

class RowTextTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTextTest, RendersPiecesAndBreaks) {
    const RowCase& c = GetParam();
    RespCollection collection;
    collection.addLineBytes(c.bytes, c.ending, c.command);
    ViewSettings settings;
    settings.tsFormat = TimestampFormat::none;
    settings.rxAsHex = c.hex;
    settings.showLineEndings = c.lineEndings;
    const ResponseRowText row(collection, 0, settings);
    EXPECT_EQ(styled(row), c.expected);
    // The break between hard lines counts as one character in both: "A\rB" without marks is
    // "A\nB", length 3.
    EXPECT_EQ(row.length(), row.text(0, row.length()).size());
}

// The line's own ending is passed apart from its bytes, so in hex an inner 0D stays plain while
// the ending is grey together with the space before it. An inner CR LF makes two breaks, leaving a
// hard line that holds only the LF mark. The \xB3 literals are split because "\xB3b" would be read
// as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, RowTextTest,
    ::testing::Values(
        RowCase{"Plain", "ok 42", false, LineEnding::cr, false, false, "ok 42"},
        RowCase{"CarriageReturnBreaks", "A\rB", false, LineEnding::cr, false, false, "A|B"},
        RowCase{"MarksAreGrey", "A\rB", false, LineEnding::cr, false, true, "A[<CR>]|B[<CR>]"},
        RowCase{"CrLfInside", "A\r\nB", false, LineEnding::lf, false, true,
                "A[<CR>]|[<LF>]|B[<LF>]"},
        RowCase{"Hex", "A\rB", false, LineEnding::crlf, true, true, "41 0D 42[ 0D 0A]"},
        RowCase{"HexWithoutEndings", "A\rB", false, LineEnding::crlf, true, false, "41 0D 42"},
        RowCase{"EmptyLine", "", false, LineEnding::lf, false, true, "[<LF>]"},
        RowCase{"TimedOutLineHasNoEnding", "x", false, LineEnding::none, false, true, "x"},
        RowCase{"Command", "cmd", true, LineEnding::cr, false, true, "{cmd}[<CR>]"},
        RowCase{"DelimiterByteTurnsGrey",
                "a\xB3"
                "b\xB3"
                "c",
                false, LineEnding::cr, false, false, "a[b]c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowTextTest, TimeStampLeadsInGreyWithTwoSpaces) {
    RespCollection collection;
    // 1970-01-01 00:00:01.234 UTC in milliseconds since the epoch.
    collection.addLineBytes("hi", LineEnding::cr, false, 1'234'000);
    ViewSettings settings;
    settings.tsFormat = TimestampFormat::ms;
    const ResponseRowText row(collection, 0, settings);
    // The stored stamp is divided by 1000 for display, and the two spaces belong to the plain
    // text, not to the grey piece.
    EXPECT_EQ(styled(row), "[1234]  hi");
    EXPECT_EQ(row.text(0, row.length()), "1234  hi");
}

TEST(RowTextTest, AnyRangeOfALongLineWithoutRenderingTheRest) {
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes.append(char('a' + i % 26));
    }
    bytes.append("\rtail");
    RespCollection collection;
    collection.addLineBytes(bytes, LineEnding::cr);
    ViewSettings settings;
    settings.tsFormat = TimestampFormat::none;
    const ResponseRowText text(collection, 0, settings);
    ASSERT_EQ(text.hardLineStarts().size(), 2u);
    EXPECT_EQ(text.text(150000, 150005), QString::fromLatin1(bytes.mid(150000, 5)));
    // 199998 % 26 is 6, hence "g", then "h"; the break takes offset 200000 and the tail follows.
    EXPECT_EQ(text.text(199998, 200003), QStringLiteral("gh\nta"));

    settings.rxAsHex = true;
    const ResponseRowText hex(collection, 0, settings);
    // Two digits per byte with a space between neighbours and none at the end.
    EXPECT_EQ(hex.length(), 3 * bytes.size() - 1);
    EXPECT_EQ(hex.text(3 * 200000, 3 * 200000 + 5), QStringLiteral("0D 74"));
}

TEST(RowTextTest, BytesMapToTheTextThatShowsThem) {
    RespCollection collection;
    collection.addLineBytes("ab\rcd", LineEnding::cr);
    ViewSettings settings;
    settings.tsFormat = TimestampFormat::none;
    settings.showLineEndings = true;
    const ResponseRowText text(collection, 0, settings);  // "ab<CR>\ncd<CR>"
    std::vector<std::pair<qint64, qint64>> ranges;
    text.textRangesOfBytes(1, 4, ranges);
    // Bytes 1 to 3 are b, CR and c. The mark and the break fill offsets 2 to 6 and are left out,
    // so two ranges remain, with exclusive ends.
    EXPECT_EQ(ranges, (std::vector<std::pair<qint64, qint64>>{{1, 2}, {7, 8}}));

    settings.rxAsHex = true;
    const ResponseRowText hex(collection, 0, settings);  // "61 62 0D 63 64 0D"
    ranges.clear();
    hex.textRangesOfBytes(1, 3, ranges);
    // In hex the CR is ordinary text, so "62 0D" is one unbroken range.
    EXPECT_EQ(ranges, (std::vector<std::pair<qint64, qint64>>{{3, 8}}));
}

}  // namespace
}  // namespace quillon
