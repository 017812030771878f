/*
 * Exercises the clean-up of hexadecimal input, both typed and pasted. For typing, correct() looks
 * at the text and the caret and gives an edit, which apply() turns into the new text; the caret
 * comes from the edit. For pasting, isHexText() decides for the whole paste whether
 * pastedAsPairs() regroups digits or spells out the bytes of the characters. Comments pass through
 * unchanged on each of these paths.
 */
#include "shared/hex_typing_correction.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Texts are written with "|" where the caret is.
struct Case {
    const char* name;
    const char* before;
    const char* after;
};

QString withCaret(const QString& text, qsizetype caret) {
    QString shown = text;
    shown.insert(caret, u'|');
    return shown;
}

// `marked` needs exactly one "|". For "41|" the text is "41" with the caret at 2; the edit gives
// "41 " with the caret at 3, shown as "41 |".
QString corrected(const QString& marked) {
    const qsizetype caret = marked.indexOf(u'|');
    QString text = marked;
    text.remove(caret, 1);
    const auto edit = HexTypingCorrection::correct(text, caret);
    return withCaret(HexTypingCorrection::apply(text, edit), edit.caret);
}

TEST(HexTypingCorrection, CorrectsTheCharacterBeforeTheCaret) {
    // Where the caret lands depends on what follows it. At the end of the text the new space is
    // put before the caret, ready for the next pair; in front of further digits the space goes
    // after it, so "45|1 42" becomes "45| 1 42" and the caret stays next to the typed digit.
    const Case cases[] = {
        {"first digit stays", "4|", "4|"},
        {"a completed pair at the end gets a space", "41|", "41 |"},
        {"a digit after the space starts a pair", "41 4|", "41 4|"},
        {"the second pair is spaced too", "41 42|", "41 42 |"},
        {"a to f are upper-cased", "41 42 a|", "41 42 A|"},
        {"upper-casing counts for the pair", "4b|", "4B |"},
        {"typed between the digits of a pair", "45|1 42", "45| 1 42"},
        {"typed in front of a pair", "41 5|42", "41 5| 42"},
        {"a third digit starts a new pair", "41 42 434|", "41 42 43 4|"},
        {"a pair before a line break stays as it is", "41|\n42", "41|\n42"},
        {"a pair completed before a digit is split from it", "41|5", "41| 5"},
        {"white space stays and is not spaced", "41 |", "41 |"},
        {"a tab stays", "41\t|", "41\t|"},
        {"anything else is removed", "41 g|", "41 |"},
        {"a single slash is removed", "41 /|", "41 |"},
        {"a backslash is removed", "\\|", "|"},
        {"a hash opens a comment and stays", "41 #|", "41 #|"},
        {"comment text is kept as typed", "41 # say hi|", "41 # say hi|"},
        {"digits in a comment are not spaced", "# 414|", "# 414|"},
        {"a pasted slash comment counts as a comment", "41 // x|", "41 // x|"},
        {"an escaped hash does not open a comment", "\\#1|", "\\#1|"},
        {"pasted text ending in a letter loses only that letter", "zz hello|", "zz hell|"},
        {"pasted text ending in a pair gets the space", "zz 41|", "zz 41 |"},
        {"a comment on an earlier line does not count", "# c\n4g|", "# c\n4|"},
        {"nothing before the caret", "|41", "|41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(corrected(QString::fromUtf8(c.before)), QString::fromUtf8(c.after)) << c.name;
    }
}

// Feeds each result into the next step, which the single cases above do not. The text goes through
// "4|", "41 |", "41 4|", "41 42 |" and "41 42 A|", so a space added by one step must not upset the
// next.
TEST(HexTypingCorrection, TypingKeyByKeyGivesSpacedUpperCasePairs) {
    QString text;
    qsizetype caret = 0;
    for (QChar key : QStringLiteral("4142a")) {
        // The key goes in at the old caret; correct() needs the position just after it.
        text.insert(caret++, key);
        const auto edit = HexTypingCorrection::correct(text, caret);
        text = HexTypingCorrection::apply(text, edit);
        caret = edit.caret;
    }
    EXPECT_EQ(withCaret(text, caret), QStringLiteral("41 42 A|"));
}

// What pasted hexadecimal text keeps: digits of either case and white space
// (as spaces) before the comment; the comment as written.
TEST(HexTypingCorrection, DropsEveryOtherCharacterBeforeTheComment) {
    struct Case {
        QString line;
        QString kept;
    } cases[] = {
        {"41 zz 42", "41  42"},
        {"4a-0d", "4a0d"},
        {"41\t42 43", "41 42 43"},
        {"41 0x42 // 0x z", "41 042 // 0x z"},
        {"41 # zz", "41 # zz"},
        {"\\# 41", " 41"},
        {QStringLiteral(u"\u00E9\uFF21 41\u240A"), " 41"},
        {"", ""},
    };
    // Only single characters are dropped, nothing is regrouped: "41 zz 42" keeps both spaces, and
    // "0x42" loses just its "x" and leaves "042". Case is kept too. An escaped "#" opens no
    // comment, so it goes together with its backslash, and a full-width letter A is not taken for
    // a digit.
    for (const Case& c : cases) {
        EXPECT_EQ(HexTypingCorrection::dropNonHexCharacters(c.line), c.kept)
            << c.line.toStdString();
    }
}

// Hexadecimal text pasted: groups cut into pairs, separators and "0x"
// understood, comments kept.
TEST(HexTypingCorrection, PastedHexTextBecomesThePairsItStandsFor) {
    struct Case {
        QString pasted;
        QString shown;
    } cases[] = {
        {"524556", "52 45 56"},
        {"DEADBEEF", "DE AD BE EF"},
        {"deadbeef", "DE AD BE EF"},
        {"52:45:56", "52 45 56"},
        {"52-45-56", "52 45 56"},
        {"52,45, 56", "52 45 56"},
        {"52;45", "52 45"},
        {"0x52 0X45,0x56", "52 45 56"},
        {"0x1FF", "01 FF"},
        {"0x5", "05"},
        {"52455", "52 45 05"},
        {"  41\t 42  ", "41 42"},
        {"41 // 0x42 stays", "41 // 0x42 stays"},
        {"4142# note", "41 42 # note"},
        {"# only a comment", "# only a comment"},
        {"0102\r\n03\n\n04", "01 02\n03\n\n04"},
        {"", ""},
    };
    // Padding depends on the prefix. "0x1FF" is one number, so the zero goes in front and gives
    // "01 FF"; the bare "52455" is cut from the left and its last digit is padded, giving "52 45
    // 05". A CR LF pair becomes a single line feed, blank lines stay, and the empty text counts as
    // hexadecimal.
    for (const Case& c : cases) {
        EXPECT_TRUE(HexTypingCorrection::isHexText(c.pasted)) << c.pasted.toStdString();
        EXPECT_EQ(HexTypingCorrection::pastedAsPairs(c.pasted), c.shown) << c.pasted.toStdString();
    }
}

// Any other text pasted is the pairs of its characters' bytes: no letter
// that happens to be a digit is read as one, and every line of the paste
// goes the same way.
TEST(HexTypingCorrection, PastedTextThatIsNotHexBecomesThePairsOfItsBytes) {
    struct Case {
        QString pasted;
        QString shown;
    } cases[] = {
        {"REV", "52 45 56"},
        {"send 52 45 56 now", "73 65 6E 64 20 35 32 20 34 35 20 35 36 20 6E 6F 77"},
        {"41 zz 42", "34 31 20 7A 7A 20 34 32"},
        {"4g1", "34 67 31"},
        {"x", "78"},
        {" REV ", "20 52 45 56 20"},  // spaces are data here
        {"REV // read 0x42", "52 45 56 // read 0x42"},
        {"REV# x", "52 45 56 # x"},
        {"A\\#B", "41 23 42"},  // the escaped "#" a typed command sends
        {"REV\r\nINV\n", "52 45 56\n49 4E 56\n"},
        {"41 42\nREV", "34 31 20 34 32\n52 45 56"},
        {QStringLiteral(u"A\u240AB\u00E9"), "41 0A 42 E9"},
    };
    // One line that is not hexadecimal decides for all: in "41 42\nREV" the first line becomes "34
    // 31 20 34 32". Line breaks stay breaks and are not turned into bytes, but the visible symbol
    // U+240A gives 0A. The space just before a comment is a separator and yields no 20, unlike the
    // outer spaces of " REV ".
    for (const Case& c : cases) {
        EXPECT_FALSE(HexTypingCorrection::isHexText(c.pasted)) << c.pasted.toStdString();
        const QString shown = HexTypingCorrection::pastedAsPairs(c.pasted);
        EXPECT_EQ(shown, c.shown) << c.pasted.toStdString();
        // What it shows is hexadecimal text that stays as it is.
        EXPECT_EQ(HexTypingCorrection::pastedAsPairs(shown), shown) << c.pasted.toStdString();
    }
}

}  // namespace
}  // namespace quillon
