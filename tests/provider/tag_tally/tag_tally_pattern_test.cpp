// The shortest match a pattern allows, which lets the tally leave out the
// search after a line's last tag: a table of patterns with their bounds, each
// checked against PCRE2 itself (no search of a shorter rest finds anything),
// and the tally's counts against a search of every rest.
#include "provider/tag_tally_pattern.h"
#include "provider/response_line_filter.h"
#include "provider/tag_tally.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillon {
namespace {

// One pattern with the exact bound expected of it. The bound is held against QString sizes, which
// count UTF-16 units. The name becomes part of the test's name, so it must be unique and keep to
// letters and digits.
struct BoundCase {
    const char* name;
    const char* pattern;  // PCRE2, UTF-8
    qsizetype bound;
};

class ShortestMatchTest : public ::testing::TestWithParam<BoundCase> {};

// Shared by all the patterns of the table. The empty subject gives a single offset, 0, whose rest
// has no length.
const std::vector<QString> kSubjects = {
    QStringLiteral("abcabcab"),
    QStringLiteral("EPC=1234;RSSI=-50 EPC=9;"),
    QStringLiteral(":1 :22 :333"),
    QStringLiteral("xyxy ab]a AAAB"),
    QStringLiteral("E28011606000020000000001 e2801160600002000000000F"),
    QString::fromLatin1("\xe9\xe9 \xe9"),
    QStringLiteral("aa\r\nbb\tA"),
    QStringLiteral(""),
};

TEST_P(ShortestMatchTest, BoundsEveryMatchFromBelow) {
    const BoundCase& c = GetParam();
    const QString pattern = QString::fromUtf8(c.pattern);
    // Equality, not merely a limit: a lower bound would still be correct, but the tally would then
    // search rests it could leave out.
    EXPECT_EQ(shortestMatchLength(pattern), c.bound);
    const QRegularExpression expression(pattern);
    ASSERT_TRUE(expression.isValid()) << expression.errorString().toStdString();
    // What leaving out the search rests on: a rest shorter than the bound holds no match.
    for (const QString& subject : kSubjects) {
        for (qsizetype offset = 0; offset <= subject.size(); ++offset) {
            // With a bound of 6, the eight characters of "abcabcab" are searched from offsets 3 to
            // 8. With a bound of 0, as for a*, no rest is short enough and the equality above is
            // the whole check.
            if (subject.size() - offset < c.bound) {
                // The subject is passed whole with an offset, not cut, because a look-behind may
                // read the characters before the offset.
                EXPECT_FALSE(expression.match(subject, offset).hasMatch())
                    << subject.toStdString() << " from " << offset;
            }
        }
    }
}

// The bound is what must be left in the line, not the length captured: x\Ky captures one character
// but needs two, and (?=abc) captures none yet has a bound of 2. Optional parts add nothing and
// the shortest branch decides, so EPC=([0-9A-F]+);(RSSI=-\d+)? gives 4 + 1 + 1 = 6.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ShortestMatchTest,
    ::testing::Values(
        BoundCase{"DefaultPattern", "[0-9A-Fa-f]{24,}", 24}, BoundCase{"Literal", "AB", 2},
        BoundCase{"Star", "a*", 0}, BoundCase{"OptionalGroupThenDigits", "(X)?\\d+", 1},
        BoundCase{"GroupsAndEscapes", "EPC=([0-9A-F]+);(RSSI=-\\d+)?", 6},
        BoundCase{"LookBehindTakesNothing", "(?<=:)\\d+", 1},
        BoundCase{"ShortestBranch", "abc|d|ef", 1}, BoundCase{"RepeatedGroup", "(?:ab){3}", 6},
        BoundCase{"RangeAndLazy", "a{2,5}?b?", 2}, BoundCase{"ZeroRepeats", "a{0}b", 1},
        BoundCase{"BackReferenceMayBeEmpty", "(a?)\\1b", 1},
        BoundCase{"ResetStartStillTakes", "x\\Ky", 2}, BoundCase{"WordBoundaries", "\\bEPC\\b", 3},
        BoundCase{"LookAheadOnly", "(?=abc)", 2}, BoundCase{"InlineOptions", "(?i)ab(?-i:c)", 3},
        BoundCase{"NamedGroup", "(?<key>ab)(?P<more>c)?", 2},
        BoundCase{"BracketFirstInClass", "[]a]", 1}, BoundCase{"PosixClass", "[[:alpha:]]+", 1},
        BoundCase{"HexAndDot", "\\x{41}\\x42\\t.", 4}, BoundCase{"NewlineSequence", "a\\Rb", 3},
        BoundCase{"Properties", "\\p{L}\\pL\\PN", 3}, BoundCase{"Latin1", "\u00e9+", 1},
        BoundCase{"SurrogatePairIsOneCharacter", "\U0001F600?a", 1},
        BoundCase{"LeadingSettings", "(*LIMIT_MATCH=10)(*ANYCRLF)abc", 3},
        // Verbs, conditionals and references: PCRE2 still bounds them.
        BoundCase{"VerbMayEndEarly", "(*ACCEPT)ab", 0}, BoundCase{"VerbInside", "a(*ACCEPT)bc", 1},
        BoundCase{"Conditional", "(a)?(?(1)bc|d)", 1}, BoundCase{"ExtendedLayout", "(?x) a b c", 3},
        BoundCase{"NamedReference", "(?<n>ab)\\k<n>", 4}, BoundCase{"QuotedText", "\\Qabc\\E+", 3},
        BoundCase{"BraceWithoutLowerBoundIsText", "a{,3}", 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The bound has to be taken from the text of the compiled expression, not from what the user
// typed, since the two can read differently: in plain PCRE2 a "]" right after "[" belongs to the
// class.
TEST(ShortestMatch, ReadsThePatternAsTheTallyCompilesIt) {
    const auto compiled = compileUserPattern(QString::fromLatin1(kDefaultTagPattern),
                                             QRegularExpression::NoPatternOption, false);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(shortestMatchLength(compiled->pattern()), 24);
    // "[]" never matches and "$" is the end only, as the line filter has them.
    const auto ecma = compileUserPattern(QStringLiteral("ab$|[]x|c[^]"),
                                         QRegularExpression::NoPatternOption, false);
    ASSERT_TRUE(ecma);
    // The branches ab$ and c[^] take two characters each, so the 1 is lower than either. A bound
    // may be too low without losing a match, but not too high.
    EXPECT_EQ(shortestMatchLength(ecma->pattern()), 1);
}

// Every match counted, as a search of every rest of the line counts them.
TEST(ShortestMatch, TheTallyCountsWhatASearchOfEveryRestFinds) {
    const std::vector<const char*> patterns = {
        kDefaultTagPattern, "AB",         "(?<=:)\\d+", "x\\Ky",   "[0-9]{2}|Z",
        "(a)?b{2}",         "\\bE\\w{3}", "a*",         "(?=ab)a",
    };
    const std::vector<QByteArray> lines = {
        "E28011606000020000000001,E28011606000020000000002",
        "ABAB xy AB",
        ":1 :22 :3",
        "xyxy",
        "12Z34 5",
        "abbbb bb",
        "Eabc Ebcde",
        "aaa",
        "abab",
        "",
        "Z",
    };
    for (const char* pattern : patterns) {
        TagTally tally;
        ASSERT_TRUE(tally.setPattern(QString::fromUtf8(pattern))) << pattern;
        // Compiled by the same function the tally's patterns are read with, so a difference in the
        // counts points at the search loop and not at the reading of the pattern.
        const auto reference = compileUserPattern(QString::fromUtf8(pattern),
                                                  QRegularExpression::NoPatternOption, false);
        ASSERT_TRUE(reference);
        // The key is the first capture group where the pattern has one, else the whole match.
        const int group = reference->captureCount() > 0 ? 1 : 0;
        std::map<std::string, qint64> expected;
        for (const QByteArray& line : lines) {
            tally.countLine(line, 1'700'000'000'000'000);
            const QString subject = QString::fromLatin1(line);
            for (qsizetype offset = 0; offset <= subject.size();) {
                // Searches on to the empty rest at the end of the line and uses no bound, which is
                // what makes it a reference.
                const QRegularExpressionMatch m = reference->match(subject, offset);
                if (!m.hasMatch()) {
                    break;
                }
                // A group that took no part has length 0 and is no read. For (a)?b{2} on "abbbb
                // bb" the matches are "abb", "bb" and "bb", and just the first gives a key, "a".
                if (m.capturedLength(group) > 0) {
                    ++expected[m.captured(group).toStdString()];
                }
                // An empty match moves on by one character, or the loop would find it again
                // without end. For a* on "aaa" the offsets are 0, 3 and then 4, which is past the
                // end.
                offset = m.capturedLength(0) > 0 ? m.capturedEnd(0) : m.capturedEnd(0) + 1;
            }
        }
        std::map<std::string, qint64> counted;
        for (qsizetype id = 0; id < tally.tagCount(); ++id) {
            // Assigned, not added: a key stored under two ids would keep just the later count and
            // fail the comparison.
            counted[tally.tag(id).toByteArray().toStdString()] = tally.count(id);
        }
        EXPECT_EQ(counted, expected) << pattern;
    }
}

}  // namespace
}  // namespace quillon
