#include "provider/line_assembler.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

#include <utility>
#include <vector>

namespace quillon {
namespace {

using Lines = std::vector<std::pair<QByteArray, LineEnding>>;

Lines linesOf(const RespCollection& c) {
    Lines out;
    for (qsizetype i = 0; i < c.size(); ++i) {
        out.emplace_back(c.bytesAt(i).toByteArray(), c.lineEndingAt(i));
    }
    return out;
}

// One step: a chunk under an ending (none: time-out framing), or the time-out
// expiring (chunk null).
struct Step {
    LineEnding ending;
    const char* chunk;  // nullptr: the time-out expires
    qsizetype finished;
};

struct AssemblerCase {
    const char* name;
    std::vector<Step> steps;
    Lines lines;
    QByteArray pending;
};

// The assembler alone, with no holder, settings or counters around it.
TEST(LineAssembler, CutsChunksIntoLines) {
    using enum LineEnding;
    const std::vector<AssemblerCase> cases = {
        {"crlf split between chunks",
         {{crlf, "AB\r", 0}, {crlf, "\nCD\r\nE", 2}},
         {{"AB", crlf}, {"CD", crlf}},
         "E"},
        {"empty lines", {{cr, "\r\r", 2}}, {{"", cr}, {"", cr}}, ""},
        {"a long line joins many chunks",
         {{lf, "aa", 0}, {lf, "bb", 0}, {lf, "c\nd", 1}},
         {{"aabbc", lf}},
         "d"},
        {"time-out line keeps separators",
         {{none, "A\r\n", 0}, {none, "B", 0}, {none, nullptr, 1}},
         {{"A\r\nB", none}},
         ""},
        {"an expired time-out with nothing pending is an empty line",
         {{none, nullptr, 1}},
         {{"", none}},
         ""},
        {"collected bytes are searched when a separator comes in force",
         {{none, "x\ny", 0}, {lf, "z\n", 2}},
         {{"x", lf}, {"yz", lf}},
         ""},
        {"a change of separator searches the pending text again",
         {{crlf, "p\nq", 0}, {lf, "r", 1}},
         {{"p", lf}},
         "qr"},
        {"a lone CR before a CR LF stays in the line",
         {{crlf, "A\r", 0}, {crlf, "\r\nB", 1}},
         {{"A\r", crlf}},
         "B"},
    };
    for (const auto& c : cases) {
        LineAssembler assembler;
        RespCollection lines;
        for (const Step& step : c.steps) {
            const qsizetype before = lines.size();
            if (!step.chunk) {
                assembler.finishTimeOutLine(lines, 7);
            } else if (step.ending == LineEnding::none) {
                assembler.collect(step.chunk);
            } else {
                EXPECT_EQ(assembler.feed(step.chunk, step.ending, lines, 7), step.finished)
                    << c.name;
            }
            EXPECT_EQ(lines.size() - before, step.finished) << c.name;
        }
        EXPECT_EQ(linesOf(lines), c.lines) << c.name;
        EXPECT_EQ(assembler.pendingText().toByteArray(), c.pending) << c.name;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines.timestampUsAt(i), 7) << c.name;
            EXPECT_FALSE(lines.isCommandAt(i)) << c.name;
        }
    }
}

// The lines of `text` under `ending`, split the plain way; the rest after the
// last separator goes to `rest`.
Lines plainSplit(const QByteArray& text, LineEnding ending, QByteArray& rest) {
    const QByteArray separator = asInt(ending);
    Lines out;
    qsizetype start = 0;
    for (qsizetype at; (at = text.indexOf(separator, start)) >= 0;) {
        out.emplace_back(text.mid(start, at - start), ending);
        start = at + separator.size();
    }
    rest = text.mid(start);
    return out;
}

// Chunks of hundreds of bytes: lines short and long, separators at every place
// in the chunk and across chunk ends, CRs and LFs that are not separators, and
// stretches of many blocks with none, against the plain split of the whole.
TEST(LineAssembler, LongChunksCutAsThePlainSplitOfTheWhole) {
    QRandomGenerator rng(2026);
    for (const LineEnding ending : {LineEnding::lf, LineEnding::cr, LineEnding::crlf}) {
        for (int stream = 0; stream < 60; ++stream) {
            QByteArray whole;
            const int lines = 1 + rng.bounded(120);
            for (int i = 0; i < lines; ++i) {
                // Mostly short lines; now and then one over many 64-byte blocks.
                const int length = rng.bounded(10) == 0 ? rng.bounded(700) : rng.bounded(70);
                for (int k = 0; k < length; ++k) {
                    const int pick = rng.bounded(40);
                    whole += pick == 0 ? '\r' : pick == 1 ? '\n' : char('a' + pick % 26);
                }
                whole += asInt(ending);
            }
            whole += "tail";
            LineAssembler assembler;
            RespCollection got;
            qsizetype finished = 0;
            for (qsizetype at = 0; at < whole.size();) {
                const qsizetype size = std::min<qsizetype>(1 + rng.bounded(400), whole.size() - at);
                finished += assembler.feed(QByteArrayView(whole).sliced(at, size), ending, got, 7);
                at += size;
            }
            QByteArray rest;
            const Lines expected = plainSplit(whole, ending, rest);
            ASSERT_EQ(linesOf(got), expected) << "ending " << int(ending) << " stream " << stream;
            EXPECT_EQ(finished, qsizetype(expected.size()));
            EXPECT_EQ(assembler.pendingText().toByteArray(), rest);
        }
    }
}

}  // namespace
}  // namespace quillon
