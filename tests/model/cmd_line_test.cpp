/*
 * Writes command files to JSON and reads them back, then turns typed text and hexadecimal into
 * payload bytes. The documents written are compared as exact text, so key order, number form and
 * escapes are fixed by these tests, while a table of malformed documents must be refused outright.
 * A payload is raw bytes throughout: one character of text stands for one byte, its low eight
 * bits. The hexadecimal table expects the parsed bytes first and whatever could not be parsed,
 * comment included, after them.
 */
#include "model/cmd_line.h"
#include "model/command_file.h"
#include "shared/command_language.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillon {
namespace {

// Takes ints because a value such as 0xE9 would be a narrowing error in a braced list of signed
// chars. Appending one by one also keeps a zero byte, where a QByteArray made from a plain literal
// would end.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

// --- document format -------------------------------------------------------

TEST(CommandDocument, NewFileIsWrittenWithNullLinesAndReadsBackWithout) {
    CommandFile file;
    EXPECT_EQ(file.toDocument(), QByteArray(R"({"cmdLines":null,"scrollPosition":0.0})"));

    // The name and path come from the arguments, since the document holds neither of them. A file
    // just read counts as unchanged.
    const CommandFile back = CommandFile::fromDocument(file.toDocument(), "n", "/x/n.json");
    EXPECT_FALSE(back.cmdLines.has_value());
    EXPECT_EQ(back.scrollPosition, 0.0);
    EXPECT_EQ(back.name, "n");
    EXPECT_EQ(back.path, "/x/n.json");
    EXPECT_FALSE(back.changed);
}

TEST(CommandDocument, TwoLinesInOrderWithAWholeScrollOffsetKeepingItsFraction) {
    CommandFile file;
    file.cmdLines = std::vector<CmdLine>{{1, "AT+INV"}, {2, "AT+STOP"}};
    // A whole number is set on purpose: it must be written as 120.0, because the reader refuses an
    // integer offset.
    file.scrollPosition = 120;
    EXPECT_EQ(file.toDocument(),
              QByteArray(R"({"cmdLines":[{"lineNo":1,"payload":"AT+INV"},)"
                         R"({"lineNo":2,"payload":"AT+STOP"}],"scrollPosition":120.0})"));
}

TEST(CommandDocument, EveryByteValueSurvivesARoundTripWithStandardEscapes) {
    CommandFile file;
    // quotation mark, backslash, control codes, DEL, a byte above 0x7F, NUL
    const QByteArray payload = QByteArray("q\"b\\t\x01\n\x7f") + bytes({0xE9, 0x00, 0xFF});
    file.cmdLines = std::vector<CmdLine>{{7, payload}};
    const QByteArray doc = file.toDocument();
    EXPECT_EQ(doc, QByteArray(R"({"cmdLines":[{"lineNo":7,"payload":"q\"b\\t\u0001\n)") +
                       QByteArray("\x7f\xC3\xA9") + QByteArray(R"(\u0000)") +
                       QByteArray("\xC3\xBF") + QByteArray(R"("}],"scrollPosition":0.0})"));

    const CommandFile back = CommandFile::fromDocument(doc, "f", "/f.json");
    ASSERT_TRUE(back.cmdLines.has_value());
    ASSERT_EQ(back.cmdLines->size(), 1u);
    EXPECT_EQ(back.cmdLines->at(0).payload, payload);
    EXPECT_EQ(back.cmdLines->at(0).lineNo, 7);

    // All 256 values at once.
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    // Replaces the earlier line in the same file object, so this document holds one line with all
    // the values, NUL included.
    file.cmdLines = std::vector<CmdLine>{{1, all}};
    EXPECT_EQ(CommandFile::fromDocument(file.toDocument(), "f", "/f.json").cmdLines->at(0).payload,
              all);
}

// U+0141 is cut to 0x41, so the payload reads as "Ab". The keys stand in another order than the
// writer uses, and unknown ones are skipped both in the document and inside a line.
TEST(CommandDocument, ReadingKeepsTheLowByteOfEachCodeUnitAndIgnoresOtherKeys) {
    const CommandFile file = CommandFile::fromDocument(
        R"({"extra":1,"cmdLines":[{"payload":"\u0141b","lineNo":3,"x":true}],"scrollPosition":2.5})",
        "f", "/f.json");
    ASSERT_TRUE(file.cmdLines.has_value());
    EXPECT_EQ(file.cmdLines->at(0).payload, QByteArray("Ab"));
    EXPECT_EQ(file.cmdLines->at(0).lineNo, 3);
    EXPECT_EQ(file.scrollPosition, 2.5);

    // A missing key gives no list at all, as null does, while an empty array gives a list that is
    // present with no entries. Callers can tell the two apart, so a change must not merge them.
    const CommandFile noKey = CommandFile::fromDocument(R"({"scrollPosition":0.0})", "f", "/f");
    EXPECT_FALSE(noKey.cmdLines.has_value());
    const CommandFile empty =
        CommandFile::fromDocument(R"({"cmdLines":[],"scrollPosition":0.0})", "f", "/f");
    ASSERT_TRUE(empty.cmdLines.has_value());
    EXPECT_TRUE(empty.cmdLines->empty());
}

class StrictCommandDocument : public ::testing::TestWithParam<const char*> {};

// The exception must be a std::runtime_error or derive from it; another exception type escaping
// from the reader fails the test.
TEST_P(StrictCommandDocument, IsRejected) {
    EXPECT_THROW(CommandFile::fromDocument(GetParam(), "f", "/f.json"), std::runtime_error);
}

// Number types are strict in both directions: the offset must be written with a fraction and
// lineNo without one, so 0 and 1.0 are each refused. The last two cases are text that is not
// complete JSON.
INSTANTIATE_TEST_SUITE_P(
    Documents, StrictCommandDocument,
    ::testing::Values(R"({"cmdLines":null})",                         // no scrollPosition
                      R"({"cmdLines":null,"scrollPosition":0})",      // integer offset
                      R"({"cmdLines":null,"scrollPosition":"0.0"})",  // text offset
                      R"({"cmdLines":[{"payload":"a"}],"scrollPosition":0.0})",  // no lineNo
                      R"({"cmdLines":[{"lineNo":1}],"scrollPosition":0.0})",     // no payload
                      R"({"cmdLines":[{"lineNo":1.0,"payload":"a"}],"scrollPosition":0.0})",
                      R"({"cmdLines":[{"lineNo":1,"payload":5}],"scrollPosition":0.0})",
                      R"({"cmdLines":["a"],"scrollPosition":0.0})",
                      R"({"cmdLines":"a","scrollPosition":0.0})",
                      R"([1,2])",                                  // not an object
                      R"({"cmdLines":null,"scrollPosition":0.0)",  // cut short
                      ""));

// Only dots after the last slash count, so the one in the directory b.c is ignored. A name without
// a dot is kept whole.
TEST(CommandDocument, NameIsTheLastPathComponentUpToItsFirstDot) {
    EXPECT_EQ(CommandFile::nameFromPath("/a/b/list.old.json"), "list");
    EXPECT_EQ(CommandFile::nameFromPath("/a/b.c/list.json"), "list");
    EXPECT_EQ(CommandFile::nameFromPath("list.JSON.json"), "list");
    EXPECT_EQ(CommandFile::nameFromPath("/a/plain"), "plain");
}

// --- text and hexadecimal lines ---------------------------------------------

TEST(CmdLineFromString, OneBytePerCodeUnitLowEightBits) {
    // The backslash and the hash both arrive as typed: the escape is stored, not resolved, at this
    // stage.
    EXPECT_EQ(CmdLine::fromString(4, u"\\#").payload, QByteArray("\\#"));
    EXPECT_EQ(CmdLine::fromString(4, u"\u00e9\u0141").payload, bytes({0xE9, 0x41}));
    EXPECT_EQ(CmdLine::fromString(4, u"x").lineNo, 4);
}

// One hexadecimal line as typed, with the payload it must become.
struct HexCase {
    const char* text;
    QByteArray payload;
};

class CmdLineFromHex : public ::testing::TestWithParam<HexCase> {};

// Both sides are compared as spaced hexadecimal so that a failure shows readable bytes, even
// control codes.
TEST_P(CmdLineFromHex, GivesBytesThenTheRest) {
    const CmdLine line =
        CmdLine::fromHexString(9, QString::fromUtf8(GetParam().text), commentPattern);
    EXPECT_EQ(line.payload.toHex(' '), GetParam().payload.toHex(' ')) << GetParam().text;
    EXPECT_EQ(line.lineNo, 9);
}

// In "41 42 23 // x" the byte 23 is a hash, so it is stored as 5C 23 to keep it from reading as
// the start of a comment; the comment itself follows unescaped. An odd digit left at the end of a
// group is a byte of its own: 1ff gives 1F 0F. Groups are parted by spaces only, so "41\t42" is no
// byte pair and stays as text behind the 43, which is "C".
INSTANTIATE_TEST_SUITE_P(
    Lines, CmdLineFromHex,
    ::testing::Values(
        HexCase{"41 42 23 // x", bytes({0x41, 0x42, 0x5C, 0x23, 0x2F, 0x2F, 0x20, 0x78})},
        HexCase{"4a  0d", bytes({0x4A, 0x0D})}, HexCase{"23", bytes({0x5C, 0x23})},
        HexCase{"41 #note", QByteArray("A#note")},
        // a longer group is its pairs from the left, never only its low byte
        HexCase{"1ff 0100", bytes({0x1F, 0x0F, 0x01, 0x00})}, HexCase{"524556", QByteArray("REV")},
        HexCase{"DEADBEEF", bytes({0xDE, 0xAD, 0xBE, 0xEF})},
        HexCase{"4123 #c", bytes({0x41, 0x5C, 0x23, '#', 'c'})}, HexCase{"", QByteArray()},
        HexCase{"  ", QByteArray()},
        // pasted parts that are no byte stay, after the bytes, before the comment
        HexCase{"41 zz 42", QByteArray("ABzz")}, HexCase{"41\t42 43", QByteArray("C41\t42")},
        HexCase{"41 0x42 // c", QByteArray("A0x42 // c")},
        HexCase{"1234567890ABCDEF01 41",
                bytes({0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF, 0x01, 0x41})}));

}  // namespace
}  // namespace quillon
