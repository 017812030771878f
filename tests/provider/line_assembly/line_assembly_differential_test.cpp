// The real line assembly, which searches only the new bytes of each chunk,
// against the plain algorithm that joins the pending text and the chunk and
// splits the whole at every separator, over random data cut into random chunks.

#include "support/traffic_rig.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

// The reference model. It keeps the same state as the real assembly (pending text, lines, received
// bytes, both notification counts) but works it out by splitting the joined text afresh for each
// chunk under a separator.
struct PlainAssembly {
    struct Line {
        QByteArray bytes;
        LineEnding ending;
    };

    // Pending "AB\r" and chunk "\nCD\r\nE" under crlf join to "AB\r\nCD\r\nE". The parts are "AB",
    // "CD" and "E", so k is 2: two lines, "E" pending, rx up by 2 + 2 for the lines and 4 for the
    // separators, three connector notifications and one response notification.
    void chunk(const QByteArray& text, LineEnding ending) {
        if (ending == LineEnding::none) {
            // Only this branch sets the flag and only timerFires clears it, so a time-out already
            // running outlives a switch to a separator.
            timerPending = true;
            pending += text;
            return;
        }
        const QByteArray separator = asInt(ending);
        const QByteArray whole = pending + text;
        QList<QByteArray> parts;
        qsizetype start = 0;
        for (qsizetype at; (at = whole.indexOf(separator, start)) >= 0;) {
            parts.append(whole.mid(start, at - start));
            start = at + separator.size();
        }
        parts.append(whole.mid(start));
        const qsizetype k = parts.size() - 1;
        // Without a separator the text just grows: no bytes are counted and nobody is notified
        // until a line is finished.
        if (k == 0) {
            pending = whole;
            return;
        }
        pending = parts.last();
        for (qsizetype i = 0; i < k; ++i) {
            lines.push_back({parts[i], ending});
            rx += parts[i].size();
            ++connectorNotifications;
        }
        rx += k * separator.size();
        ++connectorNotifications;
        ++responseNotifications;
    }

    // Whatever is pending becomes one line, even if it is empty, which happens when a separator
    // used up the text while the timer was running.
    void timerFires() {
        timerPending = false;
        lines.push_back({pending, LineEnding::none});
        rx += pending.size();
        pending.clear();
        ++connectorNotifications;
        ++responseNotifications;
    }

    QByteArray pending;
    bool timerPending = false;
    std::vector<Line> lines;
    qint64 rx = 0;
    int connectorNotifications = 0;
    int responseNotifications = 0;
};

// One chunk in eight has up to 39 bytes, the others up to 7, and a length of 0 is possible. Nine
// bytes in ten are 'A', CR or LF, so separators, halves of them and empty lines come up often.
QByteArray randomChunk(QRandomGenerator& rng) {
    static const char common[] = {'A', '\r', '\n'};
    const int length = rng.bounded(rng.bounded(8) == 0 ? 40 : 8);
    QByteArray out;
    for (int i = 0; i < length; ++i) {
        out += rng.bounded(10) < 9 ? common[rng.bounded(3)] : char(rng.bounded(256));
    }
    return out;
}

// A failed ASSERT leaves only this function, so the caller has to test HasFatalFailure() to stop.
// The sizes are compared first, which keeps the indexing below within both lists.
void expectSame(const test::TrafficRig& rig, const PlainAssembly& plain, const QString& where) {
    ASSERT_EQ(rig.lines().size(), qsizetype(plain.lines.size())) << where.toStdString();
    for (qsizetype i = 0; i < rig.lines().size(); ++i) {
        ASSERT_EQ(rig.lines().bytesAt(i), plain.lines[std::size_t(i)].bytes)
            << where.toStdString() << " line " << i;
        ASSERT_EQ(rig.lines().lineEndingAt(i), plain.lines[std::size_t(i)].ending)
            << where.toStdString() << " line " << i;
    }
    ASSERT_EQ(rig.response->pendingText(), plain.pending) << where.toStdString();
    ASSERT_EQ(rig.connector->rxCount(), plain.rx) << where.toStdString();
    ASSERT_EQ(rig.responseNotifications, plain.responseNotifications) << where.toStdString();
    ASSERT_EQ(rig.connectorNotifications, plain.connectorNotifications) << where.toStdString();
    ASSERT_EQ(rig.response->isRxTimeoutPending(), plain.timerPending) << where.toStdString();
}

// mixEndings: the receive line ending changes between chunks (and terminal
// emulation briefly takes chunks away); otherwise `fixed` holds throughout.
void runRandomStreams(LineEnding fixed, bool mixEndings, int streams, int maxChunks) {
    // The seed depends on the arguments alone, so a failing stream and chunk number come up again
    // on the next run.
    QRandomGenerator rng(1234 + int(fixed) * 17 + (mixEndings ? 1 : 0));
    for (int s = 0; s < streams; ++s) {
        test::TrafficRig rig;
        PlainAssembly plain;
        rig.comm->rxTimeout(0);  // fires only when the test runs the event loop
        LineEnding ending = fixed;
        rig.comm->rxLineEnding(ending);
        const int chunks = 1 + rng.bounded(maxChunks);
        for (int c = 0; c < chunks; ++c) {
            const QString where = QStringLiteral("stream %1 chunk %2").arg(s).arg(c);
            if (mixEndings && rng.bounded(5) == 0) {
                // The draw gives 0 to 3 and may pick the ending already in force.
                ending = static_cast<LineEnding>(rng.bounded(4));
                rig.comm->rxLineEnding(ending);
            }
            // The real side still gets this chunk but the model does not, so the comparison below
            // fails if terminal data touches the pending text, the lines or the counters.
            const bool terminal = mixEndings && rng.bounded(20) == 0;
            rig.comm->terminalEmulation(terminal);
            const QByteArray chunk = randomChunk(rng);
            rig.response->handleData(chunk);
            if (!terminal) {
                plain.chunk(chunk, ending);
            }
            // The number is drawn before the flag is looked at, so the random sequence does not
            // depend on the timer's state. Waiting runs the event loop, which lets the real
            // time-out expire; the model then follows by hand.
            if (rng.bounded(8) == 0 && plain.timerPending) {
                ASSERT_TRUE(test::waitUntil([&] { return !rig.response->isRxTimeoutPending(); }));
                plain.timerFires();
            }
            expectSame(rig, plain, where);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // A time-out can still be open after the last chunk; it is played out on both sides so
        // that the final text is compared as a line too.
        if (plain.timerPending) {
            ASSERT_TRUE(test::waitUntil([&] { return !rig.response->isRxTimeoutPending(); }));
            plain.timerFires();
        }
        expectSame(rig, plain, QStringLiteral("stream %1 end").arg(s));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

class LineAssemblyDifferential : public ::testing::TestWithParam<LineEnding> {};

TEST_P(LineAssemblyDifferential, SameAsJoiningAndSplittingEveryChunk) {
    runRandomStreams(GetParam(), false, 40, 600);
}

INSTANTIATE_TEST_SUITE_P(EachEnding, LineAssemblyDifferential,
                         ::testing::Values(LineEnding::none, LineEnding::lf, LineEnding::cr,
                                           LineEnding::crlf));

TEST(LineAssemblyDifferentialMixed, SameWhenTheEndingChangesBetweenChunks) {
    runRandomStreams(LineEnding::crlf, true, 150, 600);
}

}  // namespace
}  // namespace quillon
