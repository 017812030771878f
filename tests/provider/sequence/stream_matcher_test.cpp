// Waiting for a pattern in received bytes that come in pieces: a match split
// over chunks is found, a prompt without a line ending matches at once, "^"
// means the start of the stream only, look-behinds see across chunks, named
// groups are read, and the text after a match is handed on.

#include "provider/stream_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

std::shared_ptr<const StreamPattern> pattern(const char* source) {
    QString error;
    auto compiled = StreamPattern::compile(QString::fromUtf8(source), &error);
    EXPECT_TRUE(compiled) << error.toStdString();
    return compiled;
}

struct StreamCase {
    const char* name;
    const char* pattern;
    std::vector<const char*> chunks;
    int matchesAtChunk;  // 0-based, -1: never
    const char* matched;
};

class StreamMatching : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamMatching, FindsTheMatchInTheChunkThatCompletesIt) {
    const StreamCase& c = GetParam();
    StreamMatcher matcher(pattern(c.pattern));
    int at = -1;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
        if (matcher.feed(QByteArrayView(c.chunks[i], qsizetype(std::strlen(c.chunks[i])))) &&
            at < 0) {
            at = int(i);
        }
    }
    EXPECT_EQ(at, c.matchesAtChunk);
    if (at >= 0) {
        EXPECT_EQ(matcher.matchedText().toStdString(), c.matched);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, StreamMatching,
    ::testing::Values(
        StreamCase{"whole", "OK", {"xx OK\r\n"}, 0, "OK"},
        StreamCase{"split_in_the_middle", "READY", {"RE", "AD", "Y"}, 2, "READY"},
        StreamCase{
            "prompt_without_line_ending", "login:\\s*", {"Welcome\r\nlogin: "}, 0, "login: "},
        StreamCase{"dollar_at_the_end_so_far", "> $", {"abc\r\n> "}, 0, "> "},
        StreamCase{"caret_is_the_start_of_the_stream", "^OK", {"NOK", "OK"}, -1, ""},
        StreamCase{"caret_at_the_start", "^OK", {"O", "K"}, 1, "OK"},
        StreamCase{"look_behind_across_chunks", "(?<=ID=)\\d{3}", {"ID", "=1", "23"}, 2, "123"},
        StreamCase{"word_boundary_across_chunks", "\\bTAG\\b", {"XTAG ", "and ", "TAG "}, 2, "TAG"},
        StreamCase{"dot_stops_at_line_ends", "A.B", {"A\n", "B"}, -1, ""},
        StreamCase{"never", "ERROR", {"E", "RR", "OR?", "no"}, 2, "ERROR"},
        StreamCase{"bytes_above_ascii", "\\xB5m", {"\xB5", "m"}, 1, "\xC2\xB5m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamMatcher, ReadsNamedGroupsAndHandsOnWhatFollows) {
    StreamMatcher matcher(pattern("EPC=(?<epc>[0-9A-F]{8})(?<rssi>,-\\d+)?;"));
    EXPECT_FALSE(matcher.feed("tag EPC=DEAD"));
    ASSERT_TRUE(matcher.feed("BEEF; next line\r\nmore"));
    ASSERT_EQ(matcher.captures().size(), 2);
    EXPECT_EQ(matcher.captures()[0], (QPair<QString, QString>("epc", "DEADBEEF")));
    EXPECT_EQ(matcher.captures()[1], (QPair<QString, QString>("rssi", "")));
    EXPECT_EQ(matcher.rest(), QByteArray(" next line\r\nmore"));
    // Later bytes are not part of what followed the match.
    EXPECT_TRUE(matcher.feed("ignored"));
    EXPECT_EQ(matcher.rest(), QByteArray(" next line\r\nmore"));
}

TEST(StreamMatcher, AMatchSpanningMoreThanTheSpanIsGivenUp) {
    // An unfinished match is kept only for the span, so memory and the cost
    // of a chunk stay bounded.
    StreamMatcher matcher(pattern("<[^>]*>"));
    matcher.feed("<");
    const QByteArray filler(StreamMatcher::kMatchSpan + 10, 'x');
    EXPECT_FALSE(matcher.feed(filler));
    EXPECT_FALSE(matcher.feed(">"));
    EXPECT_TRUE(matcher.feed("<short>"));
    EXPECT_EQ(matcher.matchedText(), QStringLiteral("<short>"));
}

TEST(StreamMatcher, ABacktrackingPatternGivesUpInsteadOfHanging) {
    StreamMatcher matcher(pattern("(a+)+b"));
    EXPECT_FALSE(matcher.feed(QByteArray(40, 'a') + "c"));
    EXPECT_TRUE(matcher.gaveUp());
}

TEST(StreamPattern, ReportsWhyAPatternDoesNotCompile) {
    QString error;
    EXPECT_FALSE(StreamPattern::compile(QStringLiteral("(OK"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A pattern cannot lift the match limit.
    EXPECT_FALSE(StreamPattern::compile(QStringLiteral("(*LIMIT_MATCH=99999999)a")));
}

}  // namespace
}  // namespace quillon
