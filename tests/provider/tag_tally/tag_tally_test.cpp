/*
 * Feeds lines with made-up arrival times to a TagTally and checks what it counts, when it says
 * each tag was seen, its read rate and its plot, then the CSV made from its snapshot. A tally is
 * given a pattern first, then lines through countLine, and is read back by ids that run from 0 to
 * tagCount() - 1. The current time is passed to the rate and the plot as an argument, so no test
 * waits for a clock. Several tests count newer lines before older ones, since results must depend
 * on a line's time and not on the order of the calls.
 */
#include "provider/tag_tally.h"
#include "provider/tag_export.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Times are in microseconds.
constexpr qint64 kSecond = 1'000'000;
// Because this starts a second, adding less than kSecond stays within that second, which the rate
// and plot tests rely on.
constexpr qint64 kT0 = 1'700'000'000 * kSecond;  // a whole second

// Gathers the counts by key, so tests can compare them without knowing which id a tag was given.
std::map<std::string, qint64> countsOf(const TagTally& tally) {
    std::map<std::string, qint64> out;
    for (qsizetype id = 0; id < tally.tagCount(); ++id) {
        const QByteArrayView tag = tally.tag(id);
        // Built from pointer and length: a key of three zero bytes keeps all three, where a C
        // string would end at the first.
        out[std::string(tag.data(), std::size_t(tag.size()))] = tally.count(id);
    }
    return out;
}

// ---- What one pattern counts in some lines ----

struct CountCase {
    const char* name;
    // Read as UTF-8, while the lines are raw bytes taken as Latin-1. The pattern's two-byte é
    // therefore matches the single byte E9 in a line.
    const char* pattern;
    std::vector<QByteArray> lines;
    std::map<std::string, qint64> expected;
};

class TagCountTest : public ::testing::TestWithParam<CountCase> {};

// Checks the same total three ways: the reads countLine returns per line, the tally's own
// readCount, and the sum over the expected tags.
TEST_P(TagCountTest, CountsEveryMatchByItsKey) {
    const CountCase& c = GetParam();
    TagTally tally;
    ASSERT_TRUE(tally.setPattern(QString::fromUtf8(c.pattern)));
    qint64 reads = 0;
    for (const QByteArray& line : c.lines) {
        reads += tally.countLine(line, kT0);
    }
    EXPECT_EQ(countsOf(tally), c.expected);
    qint64 sum = 0;
    for (const auto& [tag, count] : c.expected) {
        sum += count;
    }
    EXPECT_EQ(reads, sum);
    EXPECT_EQ(tally.readCount(), sum);
    // countsOf would hide a key stored under two ids, as the later one overwrites the earlier; the
    // number of ids shows it.
    EXPECT_EQ(tally.tagCount(), qsizetype(c.expected.size()));
    EXPECT_FALSE(tally.matchGaveUp());
}

// 24 hex digits, the fewest the default pattern takes. The second EPC starts with a small letter,
// to show that a key keeps its case.
const std::string kEpcA = "E28011606000020000000001";
const std::string kEpcB = "e28011606000020000000002";

// For AB, "ABABAB" gives three reads and "AAB" one, so 4. For (X)?\d+ on "12 X34 56" there are
// three matches, but the group takes part in one, so a single read of "X" is counted and the bare
// numbers are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagCountTest,
    ::testing::Values(
        CountCase{"NoMatch", kDefaultTagPattern, {"OK", "E2801160 short", "", "ERR 12"}, {}},
        CountCase{"DefaultPatternTakesEpcsInAnyCase",
                  kDefaultTagPattern,
                  {QByteArray::fromStdString("EPC:" + kEpcA + " RSSI:-50"),
                   QByteArray::fromStdString(kEpcB), QByteArray::fromStdString(kEpcA)},
                  {{kEpcA, 2}, {kEpcB, 1}}},
        CountCase{"SeveralMatchesInOneLine",
                  kDefaultTagPattern,
                  {QByteArray::fromStdString(kEpcA + "," + kEpcB + "," + kEpcA)},
                  {{kEpcA, 2}, {kEpcB, 1}}},
        CountCase{"AdjacentMatchesDoNotOverlap", "AB", {"ABABAB", "AAB"}, {{"AB", 4}}},
        CountCase{"FirstCaptureGroupIsTheKey",
                  "EPC=([0-9A-F]+);(RSSI=-\\d+)?",
                  {"EPC=1234;RSSI=-50", "EPC=1234;", "EPC=99;RSSI=-61 EPC=1234;"},
                  {{"1234", 3}, {"99", 1}}},
        CountCase{"AGroupThatTookNoPartIsNoRead", "(X)?\\d+", {"12 X34 56"}, {{"X", 1}}},
        CountCase{
            "EmptyMatchesCountNothingAndEnd", "a*", {"baab", "", "aaa"}, {{"aa", 1}, {"aaa", 1}}},
        CountCase{"EmptyPatternCountsNothing", "", {"anything", ""}, {}},
        CountCase{"CaseMatters", "[0-9A-F]{4}", {"abcd ABCD", "AbCd"}, {{"ABCD", 1}}},
        CountCase{"KeysDifferingInCaseAreTwoTags",
                  "[0-9a-fA-F]{4}",
                  {"abcd ABCD abcd"},
                  {{"abcd", 2}, {"ABCD", 1}}},
        CountCase{"LookBehindSeesBeforeTheLastMatch",
                  "(?<=:)\\d+",
                  {"a:1 b:22 :333"},
                  {{"1", 1}, {"22", 1}, {"333", 1}}},
        CountCase{"Latin1BytesKeepTheirValues",
                  "\u00e9+",
                  {"x\xe9\xe9y\xe9"},
                  {{"\xe9\xe9", 1}, {"\xe9", 1}}},
        CountCase{"DollarIsTheEndOfTheLineOnly", "\\d+$", {"12\n34", "56"}, {{"34", 1}, {"56", 1}}},
        CountCase{
            "ALineOfZeroBytes", "\\x00+", {QByteArray(3, '\0')}, {{std::string(3, '\0'), 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pattern changes, clearing, giving up ----

TEST(TagTallyPattern, ABadPatternKeepsTheOneInForceAndTheCounts) {
    TagTally tally;
    EXPECT_EQ(tally.pattern(), QString::fromLatin1(kDefaultTagPattern));
    ASSERT_TRUE(tally.setPattern("T\\d"));
    tally.countLine("T1 T2", kT0);
    // The group is left open, so the pattern does not compile; the call must return false and
    // change nothing.
    EXPECT_FALSE(tally.setPattern("T(\\d"));
    EXPECT_EQ(tally.pattern(), "T\\d");
    tally.countLine("T1", kT0);
    // The extra parentheses around the map keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(countsOf(tally), (std::map<std::string, qint64>{{"T1", 2}, {"T2", 1}}));

    // Mid-stream the new pattern counts the lines that follow; the counts made
    // so far stay unless the owner clears them.
    ASSERT_TRUE(tally.setPattern("U(\\d)"));
    // T1 no longer matches and stays at 2. The new key is "7", the group's text, not "U7".
    tally.countLine("T1 U7", kT0);
    EXPECT_EQ(countsOf(tally), (std::map<std::string, qint64>{{"T1", 2}, {"T2", 1}, {"7", 1}}));
}

// The pattern outlives clear(): T2 is counted afterwards without another setPattern.
TEST(TagTallyPattern, ClearForgetsEverythingAndCountingStartsOver) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("T\\d"));
    tally.countLine("T1 T2", kT0);
    tally.clear();
    EXPECT_EQ(tally.tagCount(), 0);
    EXPECT_EQ(tally.readCount(), 0);
    EXPECT_EQ(tally.find("T1"), -1);
    // Asked for the very second the reads were counted in, so anything left over from before
    // clear() would show in the last entry.
    for (const TagSecond& s : tally.plot(kT0)) {
        EXPECT_EQ(s.reads, 0);
        EXPECT_EQ(s.newTags, 0);
    }
    EXPECT_TRUE(tally.snapshot().rows.empty());
    tally.countLine("T2", kT0 + kSecond);
    EXPECT_EQ(countsOf(tally), (std::map<std::string, qint64>{{"T2", 1}}));
    // T2 was the second tag before clear() and now has id 0, with the time of its new read and
    // nothing kept from the old one.
    EXPECT_EQ(tally.firstSeenUs(0), kT0 + kSecond);
}

TEST(TagTallyPattern, AMatchThatBacktracksWithoutEndGivesUpOnlyThatLine) {
    TagTally tally;
    // A run of a's can be split among the repeats of (a+)+ in a number of ways that doubles with
    // each further a. The b at the end makes every split fail, so the matcher runs into its limit
    // on 30 of them.
    ASSERT_TRUE(tally.setPattern("(OK)|(a+)+$"));
    tally.countLine(QByteArray(30, 'a') + 'b', kT0);
    EXPECT_TRUE(tally.matchGaveUp());
    tally.countLine("OK", kT0);
    EXPECT_EQ(countsOf(tally), (std::map<std::string, qint64>{{"OK", 1}}));
    ASSERT_TRUE(tally.setPattern("OK"));
    // The flag belongs to the pattern in force, so setting a new one lowers it.
    EXPECT_FALSE(tally.matchGaveUp());
}

TEST(TagTallyStore, ThousandsOfKeysStayDistinctAndFindable) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("K\\d+"));
    constexpr int kKeys = 20'000;  // past several growths of the table and record chunks
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kKeys; ++i) {
            // The second round repeats the keys with the same times, so it must find each existing
            // record: every count becomes 2 and the first time stays kT0 + i.
            tally.countLine("K" + QByteArray::number(i), kT0 + i);
        }
    }
    ASSERT_EQ(tally.tagCount(), kKeys);
    EXPECT_EQ(tally.readCount(), 2 * kKeys);
    for (int i = 0; i < kKeys; i += 997) {
        const QByteArray key = "K" + QByteArray::number(i);
        const qsizetype id = tally.find(key);
        // An assertion that ends the test, so that the -1 of a missing key is not passed on as an
        // id.
        ASSERT_GE(id, 0) << key.constData();
        EXPECT_EQ(tally.tag(id), key);
        EXPECT_EQ(tally.count(id), 2);
        EXPECT_EQ(tally.firstSeenUs(id), kT0 + i);
    }
    EXPECT_EQ(tally.find("K-1"), -1);
}

// ---- Time: first and last seen, reads per second, the plot ----

TEST(TagTallyTime, FirstAndLastSeenHoldInWhateverOrderLinesAreCounted) {
    // The times come in the order 50, 90, 10: the first seen must be the smallest and the last
    // seen the largest, not those of the first and last call.
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("T\\d"));
    // Newest first, as held lines are counted again.
    tally.countLine("T1", kT0 + 50 * kSecond);
    tally.countLine("T1", kT0 + 90 * kSecond);
    tally.countLine("T1", kT0 + 10 * kSecond);
    EXPECT_EQ(tally.firstSeenUs(0), kT0 + 10 * kSecond);
    EXPECT_EQ(tally.lastSeenUs(0), kT0 + 90 * kSecond);
    EXPECT_EQ(tally.count(0), 3);
}

struct RateCase {
    const char* name;
    qint64 nowSecond;  // after kT0
    double expected;
};

class TagRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(TagRateTest, ReadsOfTheLastTenSecondsPerSecond) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("T\\d"));
    // Reads at seconds 100 (3), 105 (2), 111 (1), then late arrivals at 104
    // (inside the newest ten seconds) and 95 (outside them).
    for (const auto& [second, reads] :
         std::vector<std::pair<qint64, int>>{{100, 3}, {105, 2}, {111, 1}, {104, 1}, {95, 1}}) {
        for (int i = 0; i < reads; ++i) {
            tally.countLine("T1", kT0 + second * kSecond + 250'000);
        }
    }
    // The late read at second 95 is too old for each window below, yet it counts in the total: 3 +
    // 2 + 1 + 1 + 1.
    EXPECT_EQ(tally.count(0), 8);
    // Now is set to the last microsecond of its second, while the reads lie a quarter into theirs.
    // The window is ten whole seconds including the current one: at 111 it holds 1 + 2 + 1 reads,
    // and 4 / 10 is 0.4.
    EXPECT_DOUBLE_EQ(tally.readsPerSecond(0, kT0 + GetParam().nowSecond * kSecond + 999'999),
                     GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, TagRateTest,
                         ::testing::Values(RateCase{"AtTheNewestRead", 111,
                                                    0.4},  // 104, 105 x2, 111 in [102, 111]
                                           RateCase{"FourSecondsLater", 115, 0.1},  // [106, 115]
                                           RateCase{"NineSecondsLater", 120, 0.1},  // [111, 120]
                                           RateCase{"TenSecondsLater", 121, 0.0},   // [112, 121]
                                           RateCase{"LongAfter", 100'000, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TagTallyTime, PlotHoldsReadsAndNewTagsOfTheLastSixtySeconds) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("T\\d"));
    // Counted newest first: T1 is first seen at second 30, not 70.
    tally.countLine("T1 T2", kT0 + 70 * kSecond);
    tally.countLine("T1", kT0 + 30 * kSecond);
    tally.countLine("T3", kT0 + 5 * kSecond);  // out of the plot by the end
    // The 10 microseconds do not move the window, which goes by whole seconds: index i stands for
    // second 11 + i, so second 30 is at 19 and second 5 has no place.
    const auto plot = tally.plot(kT0 + 70 * kSecond + 10);
    // Index 59 is second 70, index 0 second 11.
    EXPECT_EQ(plot[59].reads, 2);
    EXPECT_EQ(plot[59].newTags, 1);  // T2 only
    // When the older read of T1 arrives, its mark as a new tag has to move from second 70 to
    // second 30.
    EXPECT_EQ(plot[19].reads, 1);    // second 30
    EXPECT_EQ(plot[19].newTags, 1);  // T1
    qint64 reads = 0;
    for (const TagSecond& s : plot) {
        reads += s.reads;
    }
    EXPECT_EQ(reads, 3);
    // A minute on, nothing is left in it.
    for (const TagSecond& s : tally.plot(kT0 + 131 * kSecond)) {
        // The window is now seconds 72 to 131, so the reads of second 70 have left it.
        EXPECT_EQ(s.reads, 0);
    }
    // Asked after the plot for a later time, so plot() must not throw away what lies outside the
    // window it was asked for.
    EXPECT_EQ(tally.plot(kT0 + 71 * kSecond)[58].reads, 2);  // shifted by one second
}

// ---- CSV ----

TEST(TagCsv, HeaderThenOneRowPerTagInTheOrderFirstSeen) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("[^ ]+"));
    // Built as a local time, as the CSV writes it, so the expected text is the same in any time
    // zone.
    const qint64 t = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)).toMSecsSinceEpoch() * 1000;
    tally.countLine("B", t + 2 * kSecond);
    // The pattern splits at spaces into A,1 and say"hi" and B. This earlier read moves B's first
    // seen back to t and makes its count 2.
    tally.countLine("A,1 say\"hi\" B", t);
    tally.countLine("\xe9", t + kSecond);
    const QByteArray csv = renderTagCsv(tally.snapshot());
    // Three tags share the first time t and stand in byte order of their keys, though B was
    // counted first. Commas and quotes put a key in quotes, with inner quotes doubled, and the
    // Latin-1 byte E9 comes out as UTF-8.
    EXPECT_EQ(csv,
              "tag,count,first_seen,last_seen\n"
              "\"A,1\",1,2024-03-05T14:07:09.045,2024-03-05T14:07:09.045\n"
              "B,2,2024-03-05T14:07:09.045,2024-03-05T14:07:11.045\n"
              "\"say\"\"hi\"\"\",1,2024-03-05T14:07:09.045,2024-03-05T14:07:09.045\n"
              "\xc3\xa9,1,2024-03-05T14:07:10.045,2024-03-05T14:07:10.045\n");
    EXPECT_EQ(renderTagCsv(TagSnapshot{}), "tag,count,first_seen,last_seen\n");
}

TEST(TagCsv, FileNameCarriesTheLocalDateAndTime) {
    // Single digits are padded, the milliseconds dropped, and the time uses dashes because Windows
    // allows no colon in a file name.
    EXPECT_EQ(tagExportFileName(QDateTime(QDate(2024, 3, 5), QTime(4, 7, 9, 500))),
              "2024-03-05_04-07-09_tags.csv");
}

TEST(TagCsv, SnapshotKeepsKeysAliveAfterTheTallyIsCleared) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("K\\d+"));
    for (int i = 0; i < 5000; ++i) {
        tally.countLine("K" + QByteArray::number(i), kT0);
    }
    const TagSnapshot snapshot = tally.snapshot();
    tally.clear();
    tally.countLine("K99999999", kT0);  // may reuse freed memory
    ASSERT_EQ(snapshot.rows.size(), 5000u);
    // The snapshot must own or share the key bytes, not point into a tally that has since been
    // cleared. With one time for all keys, its rows stand in the order of their ids.
    EXPECT_EQ(snapshot.rows[4321].tag(), "K4321");
    EXPECT_EQ(snapshot.rows[4321].id, 4321u);
}

}  // namespace
}  // namespace quillon
