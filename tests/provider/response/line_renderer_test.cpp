#include "provider/line_renderer.h"
#include "model/resp_collection.h"
#include "provider/response_row_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

struct RenderCase {
    QByteArray bytes;
    bool hex;
    bool endings;
    QString shown;
    std::string exported;  // UTF-8
};

// The shown text, the export text and the line view's row text agree for
// every mode.
TEST(LineRenderer, OneTextFormInEveryMode) {
    const RenderCase cases[] = {
        {"A\rB", false, false, QStringLiteral("A\nB"), "A\nB"},
        {"A\rB", false, true, QStringLiteral("A<CR>\nB"), "A<CR>\nB"},
        {"A\rB", true, true, QStringLiteral("41 0D 42"), "41 0D 42"},
        {"", false, true, QString(), ""},
        {"", true, false, QString(), ""},
        {"\r\n", false, true, QStringLiteral("<CR>\n<LF>\n"), "<CR>\n<LF>\n"},
        // A received 0xB3 is a mark delimiter and is never shown; other
        // bytes above 0x7F are Latin-1 text, UTF-8 in the file.
        {"a\xB3g\xB3z\xE9", false, false, QStringLiteral(u"agz\u00E9"), "agz\xC3\xA9"},
        {"\xB3\xFF", true, false, QStringLiteral("B3 FF"), "B3 FF"},
    };
    for (const RenderCase& c : cases) {
        const std::string where = c.bytes.toHex().toStdString();
        EXPECT_EQ(shownLineText(c.bytes, c.hex, c.endings), c.shown) << where;
        // The line view's row text, built piecewise, is the same text.
        RespCollection lines;
        lines.addLineBytes(c.bytes, LineEnding::none);
        ViewSettings settings;
        settings.tsFormat = TimestampFormat::none;
        settings.rxAsHex = c.hex;
        settings.showLineEndings = c.endings;
        const ResponseRowText row(lines, 0, settings);
        EXPECT_EQ(row.text(0, row.length()), c.shown) << where;
        std::string out(std::size_t(3 * c.bytes.size() + 16), '\0');
        char* end =
            c.hex ? putLineHex(out.data(), c.bytes) : putLineText(out.data(), c.bytes, c.endings);
        out.resize(std::size_t(end - out.data()));
        EXPECT_EQ(out, c.exported) << where;
    }
}

const QString kMarkCr = QStringLiteral(u"\u00B3<CR>\u00B3\n");
const QString kMarkLf = QStringLiteral(u"\u00B3<LF>\u00B3\n");

struct ModeCase {
    const char* name;
    QByteArray data;
    bool hex;
    bool showLineEndings;
    QString expected;
};

TEST(LineRendering, ModesFollowTheirPrecedence) {
    const std::vector<ModeCase> cases = {
        {"cr as line feed", "A\rB", false, false, "A\nB"},
        {"cr marked", "A\rB", false, true, "A" + kMarkCr + "B"},
        {"hex wins over marks", "A\rB", true, true, "41 0D 42"},
        {"hex", "A\rB", true, false, "41 0D 42"},
        {"crlf marked cr first then lf", "A\r\nB", false, true, "A" + kMarkCr + kMarkLf + "B"},
        {"lf kept without marks", "A\nB", false, false, "A\nB"},
        {"empty plain", "", false, false, ""},
        {"empty marked", "", false, true, ""},
        {"empty hex", "", true, false, ""},
        {"high bytes as latin-1", "\xE9\xFF", false, false, QStringLiteral(u"\u00E9\u00FF")},
        {"high bytes in hex", QByteArray("\x00\xE9\xFF", 3), true, false, "00 E9 FF"},
    };
    for (const auto& c : cases) {
        // The expected texts keep the mark delimiters ("\u00B3") that set off
        // the grey marks; the shown text never shows a delimiter.
        EXPECT_EQ(shownLineText(c.data, c.hex, c.showLineEndings),
                  QString(c.expected).remove(QChar(0xB3)))
            << c.name;
    }
}

// Any part of a hexadecimal text, written piece by piece, is the same part of
// the whole text, whether it starts or ends on a digit or on a space.
TEST(LineRenderer, HexTextInPiecesIsTheWholeTextCut) {
    const QByteArray bytes("\x00\x0A\xB3\xFFz", 5);
    const QString whole = QStringLiteral("00 0A B3 FF 7A");
    ASSERT_EQ(shownHexLength(bytes), whole.size());
    ASSERT_EQ(shownLineText(bytes, true, false), whole);
    for (qint64 from = 0; from <= whole.size(); ++from) {
        for (qint64 to = from; to <= whole.size(); ++to) {
            QString out = QStringLiteral("<");  // appended after what is there
            appendShownHex(out, bytes, from, to);
            EXPECT_EQ(out, "<" + whole.mid(from, to - from)) << from << ".." << to;
        }
    }
    // Out-of-range ends are clamped; an empty line has no text at all.
    QString out;
    appendShownHex(out, bytes, -4, 100);
    EXPECT_EQ(out, whole);
    appendShownHex(out, QByteArrayView(), 0, 3);
    EXPECT_EQ(out, whole);
    EXPECT_EQ(shownHexLength(QByteArrayView()), 0);
}

TEST(LineRenderer, RegexSubjectsAreTheLatin1AndRunTogetherHexTexts) {
    RegexSubject subject;
    EXPECT_EQ(subject.text("A\r\xE9").toString(), QStringLiteral(u"A\r\u00E9"));
    EXPECT_EQ(subject.hex("A\r\xE9").toString(), QStringLiteral("410DE9"));
    // Reused buffers: a shorter line leaves nothing of the longer one.
    EXPECT_EQ(subject.text("z").toString(), QStringLiteral("z"));
    EXPECT_EQ(subject.hex("").size(), 0);
    EXPECT_NE(subject.hex("").data(), nullptr);  // PCRE2 wants a subject even when empty
}

TEST(LineRenderer, ControlCharactersTakeOneCellEach) {
    EXPECT_EQ(withControlPictures(QStringLiteral(u"a\tb\u007F\u0085\u00AD")),
              QStringLiteral(u"a\u2409b\u2421\uFFFD-"));
}

}  // namespace
}  // namespace quillon
