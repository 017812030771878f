#include "provider/line_assembler.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillon
