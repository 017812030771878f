/*
 * Pushes long runs of non-decreasing line numbers into the compact index and compares every read
 * and search with a plain vector holding the same numbers. The spacings differ in how well they
 * pack, and each has its own memory limit. A second test covers the empty state, clearing and
 * moving.
 */
#include "model/compact_line_index.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quillon {
namespace {

// Numbers of every spacing the blocks encode differently, and a mix that
// changes spacing inside one block, read back against a plain vector.
TEST(CompactLineIndex, ReadsBackWhatWasPushedForEverySpacing) {
    // The step function gets the previous number and returns the next, which must not be smaller,
    // as the binary search over the plain vector needs sorted numbers.
    struct Case {
        const char* name;
        std::function<quint32(quint32 previous, QRandomGenerator& rng)> next;
        double maxBytesPerNumber;
    };
    // Limits are bytes per number, against 4 in the plain vector. Regular single steps must pack
    // to an eighth of that, while wide gaps may cost slightly more than the vector does.
    const Case cases[] = {
        {"every line", [](quint32 p, QRandomGenerator&) { return p + 1; }, 0.5},
        {"every tenth line", [](quint32 p, QRandomGenerator&) { return p + 10; }, 3.0},
        {"gaps of 1 to 3", [](quint32 p, QRandomGenerator& r) { return p + r.bounded(1u, 4u); },
         1.6},
        {"gaps of 1000", [](quint32 p, QRandomGenerator&) { return p + 1000; }, 5.5},
        {"repeated numbers", [](quint32 p, QRandomGenerator& r) { return p + r.bounded(2u); }, 1.6},
        {"mixed spacing",
         [](quint32 p, QRandomGenerator& r) {
             // About 90 in 100 steps are 1, 8 are below 300 and 2 are below 200,000, so one block
             // can meet both tiny and huge gaps. A step may be 0, which repeats a number.
             const quint32 kind = r.bounded(100u);
             return p + (kind < 90 ? 1 : kind < 98 ? r.bounded(300u) : r.bounded(200000u));
         },
         5.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fixed seed makes a failure repeatable. The random probes further down draw from the
        // same generator.
        QRandomGenerator rng(17);
        CompactLineIndex index;
        std::vector<quint32> plain;
        quint32 line = 5;
        for (int i = 0; i < 100'003; ++i) {
            index.push_back(line);
            plain.push_back(line);
            line = k.next(line, rng);
        }
        ASSERT_EQ(index.size(), qsizetype(plain.size()));
        for (qsizetype i = 0; i < index.size(); ++i) {
            ASSERT_EQ(index[i], plain[std::size_t(i)]) << i;
        }
        EXPECT_EQ(index.back(), plain.back());
        EXPECT_EQ(index.toVector(), plain);
        // Covers values below the first number, around positions 63, 64 and 500, and one past the
        // last, where the answer is the size. With repeated numbers the first of the equal ones
        // must be found.
        for (const quint32 probe : {0u, 5u, 6u, plain[500] - 1, plain[500], plain[500] + 1,
                                    plain[64], plain[63] + 1, plain.back(), plain.back() + 1}) {
            const auto expected =
                qsizetype(std::lower_bound(plain.begin(), plain.end(), probe) - plain.begin());
            EXPECT_EQ(index.lower_bound(probe), expected) << probe;
        }
        // The bound is exclusive, so probes run from 0 up to one past the last number.
        for (int p = 0; p < 2000; ++p) {
            const quint32 probe = rng.bounded(plain.back() + 2);
            const auto expected =
                qsizetype(std::lower_bound(plain.begin(), plain.end(), probe) - plain.begin());
            ASSERT_EQ(index.lower_bound(probe), expected) << probe;
        }
        EXPECT_LE(double(index.memoryUsage()), k.maxBytesPerNumber * double(plain.size()));
    }
}

TEST(CompactLineIndex, ClearEmptiesAndAcceptsSmallerNumbersAgain) {
    CompactLineIndex index;
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.lower_bound(3), 0);
    for (quint32 i = 1000; i < 1200; ++i) {
        index.push_back(i);
    }
    index.clear();
    EXPECT_TRUE(index.empty());
    // 7 is smaller than the 1199 pushed before, so clearing must also forget the last number and
    // not only the count.
    index.push_back(7);
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index[0], 7u);
    EXPECT_EQ(index.lower_bound(8), 1);
    EXPECT_EQ(index.lower_bound(7), 0);
    CompactLineIndex moved = std::move(index);
    EXPECT_EQ(moved[0], 7u);
}

}  // namespace
}  // namespace quillon
