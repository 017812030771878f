#include "provider/response_line_filter.h"
#include "model/resp_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

// ---- Which lines pass ----

struct FilterCase {
    const char* name;
    std::function<void(ResponseLineFilter&)> setup;
    QByteArray line;
    bool passes;
    QString rxFilterAfter;
};

auto pattern(QString p) {
    return [p](ResponseLineFilter& f) { EXPECT_TRUE(f.setRxFilter(p)); };
}
auto insensitive(QString p) {
    return [p](ResponseLineFilter& f) {
        EXPECT_TRUE(f.setFilterCaseSensitive(false));
        EXPECT_TRUE(f.setRxFilter(p));
    };
}
auto withOption(QString p, void (*option)(ResponseLineFilter&)) {
    return [p, option](ResponseLineFilter& f) {
        option(f);
        EXPECT_TRUE(f.setRxFilter(p));
    };
}
void dotAll(ResponseLineFilter& f) {
    f.setFilterDotAll(true);
}
void unicode(ResponseLineFilter& f) {
    f.setFilterUnicode(true);
}
void noOption(ResponseLineFilter&) {}

// A valid pattern, then one that does not compile.
auto thenBroken(QString good, QString bad) {
    return [good, bad](ResponseLineFilter& f) {
        EXPECT_TRUE(f.setRxFilter(good));
        EXPECT_FALSE(f.setRxFilter(bad));
    };
}

QByteArray bytes(std::initializer_list<unsigned char> values) {
    QByteArray b;
    for (unsigned char v : values)
        b.append(static_cast<char>(v));
    return b;
}

class ResponseFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ResponseFilterTest, Passes) {
    const FilterCase& c = GetParam();
    ResponseLineFilter filter;
    c.setup(filter);
    EXPECT_EQ(filter.passes(c.line), c.passes);
    EXPECT_EQ(filter.rxFilter(), c.rxFilterAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResponseFilterTest,
    ::testing::Values(
        FilterCase{"NoExpression", [](ResponseLineFilter&) {}, "anything", true, ""},
        FilterCase{"InsensitiveOkUpper", insensitive("ok"), "xxOKyy", true, "ok"},
        FilterCase{"InsensitiveOkMixed", insensitive("ok"), "oK", true, "ok"},
        FilterCase{"InsensitiveOkAbsent", insensitive("ok"), "o k", false, "ok"},
        FilterCase{"SensitiveOkWrongCase", pattern("ok"), "OK", false, "ok"},
        FilterCase{"InsensitiveLatin1Letter", insensitive(QStringLiteral(u"\u00C9")),
                   bytes({'x', 0xE9}), true, QStringLiteral(u"\u00C9")},
        FilterCase{"HexCarriageReturn", pattern("0D"), bytes({'A', 0x0D, 'B'}), true, "0D"},
        FilterCase{"HexAcrossByteBoundary", pattern("0D"), bytes({0x30, 0xD0}), true, "0D"},
        FilterCase{"HexAbsent", pattern("0D"), "AB", false, "0D"},
        FilterCase{"HexIsUpperCase", pattern("0d"), bytes({0x0D}), false, "0d"},
        FilterCase{"HexInsensitive", insensitive("0d"), bytes({0x0D}), true, "0d"},
        FilterCase{"HexRunTogether", pattern("^4142$"), "AB", true, "^4142$"},
        FilterCase{"BrokenKeepsPrevious", thenBroken("ok", "ok["), "ok", true, "ok"},
        FilterCase{"BrokenStillFilters", thenBroken("ok", "ok["), "ok[", true, "ok"},
        FilterCase{"BrokenStillHides", thenBroken("ok", "ox["), "ox", false, "ok"},
        FilterCase{"EmptyPattern",
                   [](ResponseLineFilter& f) {
                       f.setRxFilter("ok");
                       EXPECT_TRUE(f.setRxFilter(""));
                   },
                   "nothing alike", true, ""},
        FilterCase{"EmptyPatternEmptyLine", pattern(""), "", true, ""},
        FilterCase{"DotStopsAtLineFeed", withOption("a.b", noOption), "a\nb", false, "a.b"},
        FilterCase{"DotStopsAtCarriageReturn", withOption("a.b", noOption), "a\rb", false, "a.b"},
        FilterCase{"DotAllCrossesLineFeed", withOption("a.b", dotAll), "a\nb", true, "a.b"},
        FilterCase{"WordAsciiOnly", withOption("caf\\w", noOption), bytes({'c', 'a', 'f', 0xE9}),
                   false, "caf\\w"},
        FilterCase{"UnicodeWordTakesLatin1Letter", withOption("caf\\w", unicode),
                   bytes({'c', 'a', 'f', 0xE9}), true, "caf\\w"},
        FilterCase{"DollarOnlyAtVeryEnd", pattern("abc$"), "abc\n", false, "abc$"},
        FilterCase{"DollarAtEnd", pattern("abc$"), "xabc", true, "abc$"},
        FilterCase{"UnicodeEscape", pattern("\\u0041"), "A", true, "\\u0041"},
        FilterCase{"AnyCharClass", pattern("a[^]b"), "a\nb", true, "a[^]b"},
        FilterCase{"EmptyClassNeverMatches", pattern("a[]"), "a[]", false, "a[]"},
        FilterCase{"LookBehind", pattern("(?<=A)B"), "AB", true, "(?<=A)B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseFilterOptionTest, OptionThatBreaksThePatternKeepsThePreviousExpression) {
    ResponseLineFilter filter;
    // Valid as a literal without the unicode option, out of range with it.
    ASSERT_TRUE(filter.setRxFilter("x\\u{FFFFFF}"));
    EXPECT_FALSE(filter.setFilterUnicode(true));
    EXPECT_TRUE(filter.isFilterUnicode());
    EXPECT_EQ(filter.rxFilter(), "x\\u{FFFFFF}");
    EXPECT_TRUE(filter.passes("xu{FFFFFF}"));
    EXPECT_FALSE(filter.passes("x"));
    // The next pattern compiles with the stored option.
    ASSERT_TRUE(filter.setRxFilter("caf\\w"));
    EXPECT_TRUE(filter.passes(bytes({'c', 'a', 'f', 0xE9})));
}

// ---- Patterns that backtrack without end ----

// Thirty 'a' and a 'b': "(a+)+$" tries every way of splitting the run.
const QByteArray kBacktrackingLine = QByteArray(30, 'a') + 'b';

TEST(ResponseFilterWorkLimitTest, AMatchThatGivesUpHidesTheLineAndIsRemembered) {
    struct Case {
        const char* name;
        QString pattern;
        QByteArray line;
        bool passes;
        bool gaveUp;
    };
    const Case cases[] = {
        {"BacktrackingHides", "(a+)+$", kBacktrackingLine, false, true},
        {"SamePatternMatchingLine", "(a+)+$", QByteArray(30, 'a'), true, false},
        {"SamePatternShortLine", "(a+)+$", "aab", false, false},
        // The text gives up but the hexadecimal text matches: the line passes.
        {"HexStillMatches", "(a+)+$|6162", "ab" + kBacktrackingLine, true, false},
        {"PlainPattern", "ok", "ok " + kBacktrackingLine, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseLineFilter f;
        ASSERT_TRUE(f.setRxFilter(c.pattern));
        EXPECT_EQ(f.passes(c.line), c.passes);
        EXPECT_EQ(f.matchGaveUp(), c.gaveUp);
    }
}

TEST(ResponseFilterWorkLimitTest, GivingUpIsForgottenWithANewPatternOrIndex) {
    ResponseLineFilter f;
    ASSERT_TRUE(f.setRxFilter("(a+)+$"));
    RespCollection c;
    c.addLineBytes(kBacktrackingLine, LineEnding::cr);
    c.addLineBytes(QByteArray(5, 'a'), LineEnding::cr);
    EXPECT_EQ(f.completePassingIndices(c, false), std::vector<quint32>{1});
    EXPECT_TRUE(f.matchGaveUp());
    // Recompiled with the same text and options: still the same expression.
    ASSERT_TRUE(f.setRxFilter("(a+)+$"));
    EXPECT_TRUE(f.matchGaveUp());
    c.clear();
    c.addLineBytes(QByteArray(5, 'a'), LineEnding::cr);
    EXPECT_EQ(f.completePassingIndices(c, false), std::vector<quint32>{0});
    EXPECT_FALSE(f.matchGaveUp());
    c.addLineBytes(kBacktrackingLine, LineEnding::cr);
    f.completePassingIndices(c, false);
    EXPECT_TRUE(f.matchGaveUp());
    ASSERT_TRUE(f.setRxFilter("a+$"));
    EXPECT_FALSE(f.matchGaveUp());
}

// The limit sits in front of the pattern; a pattern of its own cannot lift
// it, as a leading "(*" is no valid ECMAScript anyway.
TEST(ResponseFilterWorkLimitTest, APatternCannotLiftTheLimit) {
    ResponseLineFilter f;
    EXPECT_FALSE(f.setRxFilter("(*LIMIT_MATCH=100000000)(a+)+$"));
    EXPECT_FALSE(f.setRxFilter("(*ANYCRLF)a"));
    EXPECT_FALSE(f.hasExpression());
}

// Slow lines make the background scan look at the clock after a few of them
// rather than after hundreds, so one slice stays about as long as asked.
TEST(ResponseFilterWorkLimitTest, TheSlicedScanGivesWayAfterAFewSlowLines) {
    RespCollection c;
    constexpr qsizetype kLines = 600;
    for (qsizetype i = 0; i < kLines; ++i) {
        c.addLineBytes(kBacktrackingLine, LineEnding::cr);
    }
    ResponseLineFilter f;
    ASSERT_TRUE(f.setRxFilter("(a+)+$"));
    f.syncIndex(c, false);
    EXPECT_FALSE(f.advanceIndex(c, std::chrono::microseconds(100)));
    // Far fewer lines than a fixed step of hundreds were matched.
    EXPECT_GT(f.pendingLines(), kLines - 64);
    EXPECT_TRUE(f.matchGaveUp());
    int slices = 1;
    while (!f.advanceIndex(c, std::chrono::milliseconds(2))) {
        ++slices;
    }
    EXPECT_GT(slices, 1);
    EXPECT_EQ(f.knownCount(), 0);  // every line gave up, none passes
}

// ---- The incremental index ----

std::vector<quint32> fullRefilter(const RespCollection& c, const ResponseLineFilter& f,
                                  bool includeCommands) {
    std::vector<quint32> out;
    for (qsizetype i = 0; i < c.size(); ++i) {
        if ((includeCommands || !c.isCommandAt(i)) && f.passes(c.bytesAt(i))) {
            out.push_back(static_cast<quint32>(i));
        }
    }
    return out;
}

TEST(ResponseFilterIndexTest, NeverSearchesTimeStampOrLineEnding) {
    RespCollection c;
    c.addLineBytes("abc", LineEnding::cr);
    c.addLineBytes("x\r", LineEnding::crlf);
    ResponseLineFilter f;
    f.setRxFilter("0D");
    EXPECT_EQ(f.completePassingIndices(c, true), std::vector<quint32>{1});
    f.setRxFilter("<CR>|:|  |0A");
    EXPECT_TRUE(f.completePassingIndices(c, true).empty());
}

TEST(ResponseFilterIndexTest, AppendsExtendAndChangesRebuild) {
    RespCollection c;
    ResponseLineFilter f;
    f.setRxFilter("ok");
    c.addLineBytes("ok 1", LineEnding::cr);
    c.addLineBytes("no", LineEnding::cr);
    EXPECT_EQ(f.completePassingIndices(c, false), (std::vector<quint32>{0}));
    const quint64 revision = f.indexRevision();

    c.addLineBytes("ok", LineEnding::cr, true);
    c.addLineBytes("ok 2", LineEnding::cr);
    EXPECT_EQ(f.completePassingIndices(c, false), (std::vector<quint32>{0, 3}));
    EXPECT_EQ(f.indexRevision(), revision);  // extended, not rebuilt

    EXPECT_EQ(f.completePassingIndices(c, true), (std::vector<quint32>{0, 2, 3}));
    EXPECT_NE(f.indexRevision(), revision);

    // Recompiling the same pattern keeps the index.
    const quint64 kept = f.indexRevision();
    f.setRxFilter("ok");
    f.completePassingIndices(c, true);
    EXPECT_EQ(f.indexRevision(), kept);

    c.clear();
    c.addLineBytes("ok again", LineEnding::cr);
    c.addLineBytes("x", LineEnding::cr);
    c.addLineBytes("y", LineEnding::cr);
    c.addLineBytes("z", LineEnding::cr);
    c.addLineBytes("ok", LineEnding::cr);
    // As many lines as before the clear: only the generation tells.
    EXPECT_EQ(f.completePassingIndices(c, true), (std::vector<quint32>{0, 4}));
}

TEST(ResponseFilterIndexTest, EqualsFullRefilterAfterRandomOperations) {
    std::mt19937 rng(20240305);
    const std::vector<QString> patterns = {"ok", "0D",  "",       "(?<=O)K", "[",
                                           "^$", "a.b", "\\d{2}", "30D0",    "ok("};
    const char alphabet[] = {'o', 'k',  'O',  'K',    'a',    'b',    '0',
                             '3', '\r', '\n', '\x0D', '\xD0', '\xE9', ' '};
    RespCollection c;
    ResponseLineFilter f;
    bool includeCommands = false;
    for (int step = 0; step < 3000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        if (op < 70) {
            QByteArray line;
            const int len = std::uniform_int_distribution<int>(0, 6)(rng);
            for (int k = 0; k < len; ++k) {
                line.append(alphabet[std::uniform_int_distribution<std::size_t>(
                    0, sizeof alphabet - 1)(rng)]);
            }
            c.addLineBytes(line, LineEnding::cr, op % 5 == 0);
        } else if (op < 73) {
            c.clear();
        } else if (op < 80) {
            f.setRxFilter(
                patterns[std::uniform_int_distribution<std::size_t>(0, patterns.size() - 1)(rng)]);
        } else if (op < 83) {
            f.setFilterCaseSensitive(!f.isFilterCaseSensitive());
        } else if (op < 85) {
            f.setFilterDotAll(!f.isFilterDotAll());
        } else if (op < 87) {
            f.setFilterUnicode(!f.isFilterUnicode());
        } else if (op < 90) {
            includeCommands = !includeCommands;
        } else {
            ASSERT_EQ(f.completePassingIndices(c, includeCommands),
                      fullRefilter(c, f, includeCommands))
                << "step " << step << " pattern " << f.rxFilter().toStdString();
        }
    }
    EXPECT_EQ(f.completePassingIndices(c, includeCommands), fullRefilter(c, f, includeCommands));
}

// The index built a slice at a time while lines keep arriving: what is known
// is always every passing line of a range that ends at the newest line, and
// the finished index is the full one. The passing lines are tracked as they
// are added, and each slice checks both ends of the known range and a stride
// through it, so the check costs the same however small a slice turns out
// (sanitizer builds on a busy machine give many tiny ones).
TEST(ResponseLineFilterIndexTest, SlicedBuildKnowsTheNewestFirstAndEndsComplete) {
    std::mt19937 rng(11);
    RespCollection c;
    std::vector<quint32> passing;  // received lines that start with "ok"
    auto addRandom = [&](int count) {
        for (int k = 0; k < count; ++k) {
            const int v = std::uniform_int_distribution<int>(0, 99)(rng);
            const bool ok = v % 3 == 0;
            const bool command = v % 7 == 0;
            if (ok && !command) {
                passing.push_back(quint32(c.size()));
            }
            c.addLineBytes(QByteArray::number(v).prepend(ok ? "ok " : "no "), LineEnding::cr,
                           command);
        }
    };
    addRandom(20000);
    ResponseLineFilter f;
    f.setRxFilter("ok");
    f.syncIndex(c, false);
    EXPECT_EQ(f.knownCount(), 0);
    EXPECT_EQ(f.pendingLines(), 20000);
    int slices = 0;
    while (!f.advanceIndex(c, std::chrono::microseconds(50))) {
        ++slices;
        if (slices <= 1000) {
            addRandom(37);
        }
        f.syncIndex(c, false);
        // Known: exactly the passing lines at or after the first unscanned one.
        const auto firstKnown =
            std::lower_bound(passing.begin(), passing.end(), quint32(f.pendingLines()));
        const qsizetype known = qsizetype(passing.end() - firstKnown);
        ASSERT_EQ(f.knownCount(), known) << "slice " << slices;
        const auto check = [&](qsizetype k) {
            ASSERT_EQ(f.knownFromEnd(k), passing[passing.size() - 1 - std::size_t(k)])
                << "slice " << slices << " k " << k;
        };
        for (qsizetype k = 0; k < std::min<qsizetype>(known, 16); ++k) {
            check(k);
            check(known - 1 - k);
        }
        for (qsizetype k = 0; k < known; k += 1 + known / 64) {
            check(k);
        }
    }
    EXPECT_GT(slices, 0);  // the budget really cut the work into slices
    EXPECT_TRUE(f.isIndexComplete());
    EXPECT_EQ(f.completePassingIndices(c, false), passing);
    EXPECT_EQ(passing, fullRefilter(c, f, false));
}

// Without a filter the index is complete at once and reads every line but
// the hidden commands from the end, wherever the commands sit, also after
// more lines and commands arrive.
TEST(ResponseLineFilterIndexTest, WithoutAFilterEveryLineButHiddenCommandsIsKnownAtOnce) {
    struct Case {
        const char* name;
        const char* kinds;  // one per line: c a command, r a received line
    };
    const Case cases[] = {{"noCommands", "rrrrrr"},
                          {"first", "crrrr"},
                          {"last", "rrrrc"},
                          {"run", "rrcccrr"},
                          {"alternating", "crcrcrcrc"},
                          {"onlyCommands", "ccc"},
                          {"empty", ""}};
    for (const Case& k : cases) {
        for (const QString& pattern : {QString(), QStringLiteral("")}) {
            RespCollection c;
            ResponseLineFilter f;
            if (!pattern.isNull()) {
                ASSERT_TRUE(f.setRxFilter(pattern));  // the empty pattern passes everything too
            }
            const auto check = [&](bool includeCommands) {
                f.syncIndex(c, includeCommands);
                ASSERT_TRUE(f.isIndexComplete()) << k.name;
                const std::vector<quint32> full = fullRefilter(c, f, includeCommands);
                ASSERT_EQ(f.knownCount(), qsizetype(full.size())) << k.name;
                for (qsizetype n = 0; n < f.knownCount(); ++n) {
                    ASSERT_EQ(f.knownFromEnd(n), full[full.size() - 1 - std::size_t(n)])
                        << k.name << " " << n;
                }
                ASSERT_EQ(f.completePassingIndices(c, includeCommands), full) << k.name;
            };
            for (int round = 0; round < 2; ++round) {
                for (const char* kind = k.kinds; *kind; ++kind) {
                    c.addLineBytes("x", LineEnding::cr, *kind == 'c');
                }
                check(false);
            }
            check(true);
            check(false);
        }
    }
}

// Matched text for highlighting, as byte ranges of the line.
TEST(ResponseLineFilterIndexTest, MatchedBytesCoverTextAndHexadecimalMatches) {
    ResponseLineFilter f;
    EXPECT_TRUE(f.matchedBytes("abc").empty());
    ASSERT_TRUE(f.setRxFilter("ok"));
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(f.matchedBytes("xokyok"), (Ranges{{1, 3}, {4, 6}}));
    // 0D in the hexadecimal text 410D42 is the second byte; in 30D0 it spans two.
    ASSERT_TRUE(f.setRxFilter("0D"));
    EXPECT_EQ(f.matchedBytes("A\rB"), (Ranges{{1, 2}}));
    EXPECT_EQ(f.matchedBytes(bytes({0x30, 0xD0})), (Ranges{{0, 2}}));
    ASSERT_TRUE(f.setRxFilter(""));
    EXPECT_TRUE(f.matchedBytes("anything").empty());
}

}  // namespace
}  // namespace quillon
