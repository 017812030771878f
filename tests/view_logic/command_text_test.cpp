#include "view_logic/command_text.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

QByteArray bytes(std::initializer_list<unsigned char> values) {
    QByteArray out;
    for (unsigned char v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

TEST(CommandText, HexDisplayShowsPairsAnEscapedHashAsOnePairAndCommentsAsText) {
    struct Case {
        QByteArray payload;
        QString shown;
    } cases[] = {
        {"AB", "41 42"},
        {"AB// x", "41 42 // x"},
        {"// x", " // x"},
        {bytes({0x5C, 0x23}), "23"},
        {bytes({0x41, 0x5C, 0x5C, 0x23}), "41 5C 23"},
        {"A// 5C 23", "41 // 5C 23"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandText::displayLine(c.payload, true), c.shown)
            << c.payload.toHex(' ').toStdString();
    }
    EXPECT_EQ(CommandText::displayLine(bytes({0x41, 0xE9}), false), QString::fromUtf8("A\u00E9"));
}

TEST(CommandText, ShownHexReadsBackAsTheSameBytes) {
    const QByteArray payloads[] = {"AB",
                                   "AB// x",
                                   "# note",
                                   bytes({0x5C, 0x23}),
                                   bytes({0x00, 0xFF, 0x5C, 0x5C, 0x23, 0x20}),
                                   "x #y // z"};
    for (const QByteArray& payload : payloads) {
        const QString shown = CommandText::displayLine(payload, true);
        EXPECT_EQ(CommandText::deriveLine(1, shown, true).payload, payload) << shown.toStdString();
    }
}

TEST(CommandText, DerivesLinesFromTextOrHex) {
    const auto text = CommandText::deriveLines(u"AB\n\nC", false);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], (CmdLine{1, "AB"}));
    EXPECT_EQ(text[1], (CmdLine{2, ""}));
    EXPECT_EQ(text[2], (CmdLine{3, "C"}));

    const auto hex = CommandText::deriveLines(u"41 42 23 // x\n4a  0d", true);
    ASSERT_EQ(hex.size(), 2u);
    EXPECT_EQ(hex[0].payload, bytes({0x41, 0x42, 0x5C, 0x23, 0x2F, 0x2F, 0x20, 0x78}));
    EXPECT_EQ(hex[1].payload, bytes({0x4A, 0x0D}));
    // Pasted signs that are no hexadecimal digits are dropped; comments stay.
    EXPECT_EQ(CommandText::deriveLine(1, "41 zz 42", true).payload, QByteArray("AB"));
    EXPECT_EQ(CommandText::deriveLine(1, "41 zz 42 # zz", true).payload, QByteArray("AB# zz"));
}

// Line feeds and carriage returns are shown as control pictures, so a shown
// line holds no line break, and they read back as the same bytes.
TEST(CommandText, StoredLineBreakBytesAreShownAsPicturesAndReadBack) {
    QByteArray every;
    for (int b = 0; b < 256; ++b) {
        every.append(static_cast<char>(b));
    }
    struct Case {
        QByteArray payload;
        bool hex;
        QString shown;
    } cases[] = {
        {"A\nB", false, QStringLiteral(u"A\u240AB")},
        {"\r\n", false, QStringLiteral(u"\u240D\u240A")},
        {"AB# x\ry", true, QStringLiteral(u"41 42 # x\u240Dy")},
        {bytes({0x0A, 0x0D}), true, QStringLiteral("0A 0D")},
        {every, false, {}},
        {every, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.toHex(' ').toStdString());
        const QString shown = CommandText::displayLine(c.payload, c.hex);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown);
        }
        EXPECT_FALSE(shown.contains(u'\n') || shown.contains(u'\r'));
        EXPECT_EQ(CommandText::deriveLine(1, shown, c.hex).payload, c.payload);
    }
}

TEST(CommandText, SendsFromTheFieldTurnControlPicturesBackIntoBytes) {
    EXPECT_EQ(CommandText::sendLineCommand(QStringLiteral(u"A\u240AB")),
              std::optional<QString>("A\nB"));
    EXPECT_EQ(CommandText::sendSelectionCommands(QStringLiteral(u"A\u240D\nB")),
              (QStringList{"A\r", "B"}));
    EXPECT_EQ(CommandText::selectionCommands(QStringLiteral(u"A\u240AB\n C\u240D ")),
              (QStringList{"A\nB", "C\r"}));
}

TEST(CommandText, EnterSendsTheStoredLineWithoutCommentsTrimmed) {
    struct Case {
        QByteArray payload;
        QString sent;
    } cases[] = {
        {"AB // x", "AB"},      {"# only a comment", ""},
        {"AB// x", "AB"},       {bytes({0x5C, 0x23}), "\\#"},
        {"A//B", "A"},          {bytes({0x09, 0x20, 0x0D, 0x41, 0x85, 0xA0, 0x0B}), "A"},
        {"A \\# B", "A \\# B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandText::enterCommand(c.payload), c.sent)
            << c.payload.toHex(' ').toStdString();
    }
}

TEST(CommandText, EnterOnASelectionSendsThePartsBetweenCommentsAndLineBreaks) {
    EXPECT_EQ(CommandText::selectionCommands("AB\n\nCD"), (QStringList{"AB", "CD"}));
    EXPECT_EQ(CommandText::selectionCommands(" A // one\nB # two\n C "),
              (QStringList{"A", "B", "C"}));
    // A line of spaces is as empty as an empty one.
    EXPECT_EQ(CommandText::selectionCommands("A\n   \nB"), (QStringList{"A", "B"}));
    EXPECT_TRUE(CommandText::selectionCommands("// all comment").isEmpty());
}

TEST(CommandText, ContextMenuSendsTextAsShown) {
    EXPECT_EQ(CommandText::sendLineCommand("41 42 "), std::optional<QString>("41 42 "));
    EXPECT_EQ(CommandText::sendLineCommand("A // c"), std::optional<QString>("A // c"));
    EXPECT_EQ(CommandText::sendLineCommand(" \t"), std::nullopt);
    EXPECT_EQ(CommandText::sendSelectionCommands("A\n\n B // c"), (QStringList{"A", " B // c"}));
    EXPECT_TRUE(CommandText::sendSelectionCommands(" \n ").isEmpty());
}

// In hexadecimal mode every send takes the bytes the pairs stand for, and
// the same shown line gives the same bytes on every path: Enter on the
// stored line, Enter on a selection, "Send Line" at the line's end and
// "Send Selection". Only the text's white space goes; data bytes stay.
TEST(CommandText, EveryHexSendTakesTheBytesThePairsStandFor) {
    struct Case {
        QString shown;
        QString sent;  // as handed to the connector: a data "#" escaped
    } cases[] = {
        {"52 45 56", "REV"},
        {"524556", "REV"},
        {"20 52 45 56 20", " REV "},
        {"0D 0A", "\r\n"},
        {"09 41 0C", "\tA\x0C"},
        {"A0 85 41", QString::fromLatin1("\xA0\x85"
                                         "A")},
        {"  41\t42  ", "AB"},
        {"41 42 // x", "AB"},
        {"41 42 # 43", "AB"},
        {"23", "\\#"},
        {"41 2F 2F 42", "A"},  // stored 2F 2F reads as a comment start
        {"00 FF", QString::fromLatin1("\x00\xFF", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const CmdLine stored = CommandText::deriveLine(1, c.shown, true);
        EXPECT_EQ(CommandText::enterCommand(stored.payload, true), c.sent);
        EXPECT_EQ(CommandText::selectionCommands(c.shown, true), QStringList{c.sent});
        EXPECT_EQ(CommandText::sendLineCommand(c.shown, true), std::optional<QString>(c.sent));
        EXPECT_EQ(CommandText::sendSelectionCommands(c.shown, true), QStringList{c.sent});
        // Shown again from the store, it sends the same.
        const QString again = CommandText::displayLine(stored.payload, true);
        EXPECT_EQ(CommandText::selectionCommands(again, true), QStringList{c.sent});
    }
}

TEST(CommandText, HexSelectionsSendOneCommandPerLineWithBytes) {
    EXPECT_EQ(CommandText::selectionCommands("52 45 56\n49 4E 56", true),
              (QStringList{"REV", "INV"}));
    // Lines without pairs send nothing; a line of white bytes is sent.
    EXPECT_EQ(CommandText::selectionCommands("41\n\n // x\n20", true), (QStringList{"A", " "}));
    EXPECT_TRUE(CommandText::sendSelectionCommands(" \n # only", true).isEmpty());
    EXPECT_EQ(CommandText::sendLineCommand(" ", true), std::nullopt);
    // An empty stored line sends an empty command, as in text mode.
    EXPECT_EQ(CommandText::enterCommand("", true), QString());
}

TEST(CommandText, ACommandIsShownWithEveryByteVisible) {
    EXPECT_EQ(CommandText::shownCommand("REV"), "REV");
    EXPECT_EQ(CommandText::shownCommand("A\\#B"), "A#B");
    EXPECT_EQ(CommandText::shownCommand(QString::fromLatin1("\r\n\x00\x7F", 4)),
              QStringLiteral(u"\u240D\u240A\u2400\u2421"));
}

}  // namespace
}  // namespace quillon
