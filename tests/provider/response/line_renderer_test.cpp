#include "provider/line_renderer.h"
#include "model/resp_collection.h"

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

// The shown text, the export text and the line's own rendering (without its
// mark delimiters) agree for every mode.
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
        QString fromLine = RespLine(LineEnding::none, c.bytes).getString(c.hex, c.endings);
        fromLine.remove(QChar(0xB3));
        EXPECT_EQ(shownLineText(c.bytes, c.hex, c.endings), fromLine) << where;
        std::string out(std::size_t(3 * c.bytes.size() + 16), '\0');
        char* end =
            c.hex ? putLineHex(out.data(), c.bytes) : putLineText(out.data(), c.bytes, c.endings);
        out.resize(std::size_t(end - out.data()));
        EXPECT_EQ(out, c.exported) << where;
    }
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
