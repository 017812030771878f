/*
 * Pins down what counts as a comment in a command: "//" or an unescaped "#", up to the end of the
 * line. The first test checks the rules of the language definition, the second the ranges
 * commentRanges() finds in whole texts, and the last the single-line commentPattern, so that the
 * three agree on where a comment starts.
 */
#include "shared/command_language.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(CommandLanguage, IsTwoCommentRulesAndNoWords) {
    EXPECT_TRUE(uhfGen2.keyword.isEmpty());
    EXPECT_TRUE(uhfGen2.builtIn.isEmpty());
    // Fatal on failure, because the lines below index both rules.
    ASSERT_EQ(uhfGen2.rules.size(), 2u);
    EXPECT_EQ(uhfGen2.rules[0].begin.pattern(), C_LINE_COMMENT_MODE.begin.pattern());
    EXPECT_EQ(uhfGen2.rules[1].begin.pattern(), HASH_COMMENT_MODE.begin.pattern());
    EXPECT_EQ(C_LINE_COMMENT_MODE.begin.pattern(), "//");
    // After C++ unescaping the pattern is (?<!\\)#, a "#" with no backslash directly before it.
    EXPECT_EQ(HASH_COMMENT_MODE.begin.pattern(), "(?<!\\\\)#");
    for (const LanguageRule& rule : uhfGen2.rules) {
        EXPECT_EQ(rule.className, "comment");
        EXPECT_EQ(rule.end.pattern(), "$");
        EXPECT_TRUE(rule.begin.isValid());
    }
}

struct CommentCase {
    const char* text;
    std::vector<TextRange> ranges;
};

class CommentRanges : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentRanges, FromTheFirstStartToTheLineEnd) {
    const auto ranges = commentRanges(QString::fromUtf8(GetParam().text));
    // Fatal on a mismatch, as the loop indexes both lists with the same `i`.
    ASSERT_EQ(ranges.size(), GetParam().ranges.size()) << GetParam().text;
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].start, GetParam().ranges[i].start) << GetParam().text;
        EXPECT_EQ(ranges[i].length, GetParam().ranges[i].length) << GetParam().text;
    }
}

// Ranges are {start, length}, counted from the start of the whole text and without the line break.
// In "a #x\nb\n// y\n" the "#" is at 2 and runs for 2 characters; the third line begins at 7 and
// gives {7, 4}.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommentRanges,
    ::testing::Values(CommentCase{"AT+INV // start", {{7, 8}}},
                      CommentCase{"AT+INV #start", {{7, 6}}},
                      CommentCase{"AT+W\\#1", {}},            // escaped "#" is data
                      CommentCase{"#whole line", {{0, 11}}},  // a line starting with "#"
                      CommentCase{"a // b # c", {{2, 8}}},    // the first start wins
                      CommentCase{"a # b // c", {{2, 8}}},
                      CommentCase{"\\##", {{2, 1}}},  // only the first "#" is escaped
                      CommentCase{"a #x\nb\n// y\n", {{2, 2}, {7, 4}}},  // never past the line
                      CommentCase{"x\n#\n\\#\n#y", {{2, 1}, {7, 2}}}, CommentCase{"", {}}));

TEST(CommentPattern, StartsAtTheFirstCommentOfTheLine) {
    // -1 stands for no comment, since 0 is a valid start.
    const auto at = [](const QString& text) {
        const auto m = commentPattern.match(text);
        return m.hasMatch() ? m.capturedStart() : -1;
    };
    EXPECT_EQ(at("41 42 // x"), 6);
    EXPECT_EQ(at("41 # x"), 3);
    EXPECT_EQ(at("41 \\# x"), -1);
    EXPECT_EQ(at("41 42"), -1);
}

}  // namespace
}  // namespace quillon
