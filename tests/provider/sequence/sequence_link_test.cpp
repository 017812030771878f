// Sequences run over a real TCP link to a scripted device on 127.0.0.1:
// a passing run, each way to fail (time-out, fail pattern, end of the link,
// Stop), captures filling the next command, a prompt without a line ending,
// terminal emulation, and the runs that must not start.

#include "model/cmd_line.h"
#include "provider/repeat_notifier.h"
#include "provider/sequence_notifier.h"
#include "support/connector_fixture.h"
#include "support/scripted_peer.h"
#include "view_logic/sequence_lines.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

// Lines are numbered from 1 and blank ones count, so the line a failure should name is found by
// counting the line feeds before it in the script.
std::vector<SequenceLine> script(const QString& text) {
    std::vector<CmdLine> stored;
    for (const QString& line : text.split(u'\n')) {
        stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), line));
    }
    return sequenceLines(stored);
}

class SequenceLink : public test::ConnectorFixture {
protected:
    // Connected before a test can start a run, so even a result reported from inside a call to the
    // notifier is caught.
    SequenceLink() {
        QObject::connect(sequence(), &SequenceNotifier::finished,
                         [this](const SequenceResult& r) { result = r; });
    }
    SequenceNotifier* sequence() { return registry->read(sequenceProvider); }

    // The ASSERT leaves only this helper when it fails; the calling test goes on.
    void connectTo(test::ScriptedPeer& peer) {
        apply(test::tcpSettings(peer.port()));
        connectNow();
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    }
    // Runs `text` to its end; the result.
    SequenceResult run(const QString& text, int timeoutMs = 10000) {
        // A result left from an earlier run would end the wait below at once.
        result.reset();
        // EXPECT is used here because ASSERT macros cannot return from a function that gives back
        // a value.
        EXPECT_EQ(sequence()->start(script(text)), SequenceNotifier::Start::started)
            << sequence()->refusal().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, timeoutMs));
        // If the time ran out there is no result, and the default one lets the caller's checks go
        // on without reading an empty optional.
        return result.value_or(SequenceResult{});
    }
    std::optional<SequenceResult> result;
};

TEST_F(SequenceLink, APassingRunSendsEachCommandAfterItsAnswer) {
    test::ScriptedPeer peer;
    peer.answer("VER", {"V1.2"});
    peer.answer("INV", {"TAG 1", "TAG 2", "OK"});
    connectTo(peer);
    // The opening comment sends nothing, and the last line loses its trailing comment and its
    // backslash, so the peer gets "#1".
    const SequenceResult r =
        run(QStringLiteral("# set up\nVER\n#! expect ^V\\d\\.\\d\n#! wait 20\n"
                           "INV\n#! expect OK within 500\n\\#1 // done"));
    EXPECT_TRUE(r.passed()) << r.message().toStdString();
    // Holds only for a run shorter than a second.
    EXPECT_TRUE(r.message().startsWith(QStringLiteral("Sequence passed in 0.")))
        << r.message().toStdString();
    // No expect follows the last command, so the run can finish before the peer has read it.
    EXPECT_TRUE(test::waitUntil([&] { return peer.commands().size() == 3; }));
    EXPECT_EQ(peer.received(), QByteArray("VER\rINV\r#1\r"));
    // Sent as any command: recorded in the response window and counted.
    const RespCollection& lines = responses()->fullCollection();
    QStringList commands;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.isCommandAt(i)) {
            commands << QString::fromLatin1(lines.bytesAt(i));
        }
    }
    EXPECT_EQ(commands, (QStringList{"VER", "INV", "#1"}));
    // Carriage returns count too: "VER\r" and "INV\r" are 4 bytes each and "#1\r" is 3.
    EXPECT_EQ(connector()->txCount(), 11);
    EXPECT_EQ(messages.texts, QStringList{r.message()});
    EXPECT_FALSE(sequence()->isRunning());
}

TEST_F(SequenceLink, ATimeOutNamesTheLinePatternTimeAndLastLine) {
    test::ScriptedPeer peer;
    peer.answer("INV", {"ERR 7"});
    connectTo(peer);
    const SequenceResult r = run(QStringLiteral("INV\n#! timeout 150\n#! expect OK\nNEXT"));
    EXPECT_EQ(r.outcome, SequenceResult::Outcome::timedOut);
    EXPECT_EQ(r.lineNo, 3);
    EXPECT_GE(r.elapsedMs, 150);
    EXPECT_EQ(r.message().toStdString(),
              "Sequence failed at line 3: \u201COK\u201D not received within 150 ms; last "
              "received line \u201CERR 7\u201D");
    // Gives a wrongly sent NEXT time to arrive; checked at once, the list could look right by
    // chance.
    test::spinFor(50);
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"INV"});
    EXPECT_EQ(messages.texts, QStringList{r.message()});
}

TEST_F(SequenceLink, AFailPatternEndsTheRunWhereverItIsReceived) {
    test::ScriptedPeer peer;
    peer.answer("A", {"OK"});
    peer.answer("B", {"NAK 3"});
    connectTo(peer);
    const SequenceResult r =
        run(QStringLiteral("#! fail NAK|ERROR\nA\n#! expect OK\nB\n#! wait 5000\nC"));
    EXPECT_EQ(r.outcome, SequenceResult::Outcome::failPattern);
    EXPECT_EQ(r.lineNo, 5);
    // Well under the 5000 ms wait, so the pattern cut the wait short and was not merely noticed
    // after it.
    EXPECT_LT(r.elapsedMs, 4000);
    EXPECT_TRUE(
        r.message().contains(QStringLiteral("\u201CNAK|ERROR\u201D (fail pattern of line 1)")))
        << r.message().toStdString();
    EXPECT_EQ(peer.commands(), (QList<QByteArray>{"A", "B"}));
}

TEST_F(SequenceLink, TheEndOfTheLinkEndsTheRun) {
    // Keeps the link down once the peer closes it.
    commSettings()->autoReconnect(false);
    test::ScriptedPeer peer;
    connectTo(peer);
    result.reset();
    ASSERT_EQ(sequence()->start(script(QStringLiteral("PING\n#! expect PONG within 5000"))),
              SequenceNotifier::Start::started);
    ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() == 1; }));
    peer.closeClient();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, SequenceResult::Outcome::linkLost);
    EXPECT_EQ(result->lineNo, 2);
    EXPECT_TRUE(result->message().contains(QStringLiteral("the connection ended")));
}

TEST_F(SequenceLink, StopEndsTheRunAndNothingMoreIsSent) {
    test::ScriptedPeer peer;
    connectTo(peer);
    ASSERT_EQ(sequence()->start(script(QStringLiteral("A\n#! wait 5000\nB"))),
              SequenceNotifier::Start::started);
    ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() == 1; }));
    EXPECT_TRUE(sequence()->isRunning());
    EXPECT_EQ(sequence()->runner().currentLine(), 2);
    EXPECT_EQ(sequence()->runner().waitingFor(), QStringLiteral("wait 5000 ms"));
    sequence()->stop();
    // Checked without waiting: stop() must report the result before it returns.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, SequenceResult::Outcome::stopped);
    EXPECT_EQ(result->message(), QStringLiteral("Sequence stopped at line 2"));
    test::spinFor(100);
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"A"});
}

TEST_F(SequenceLink, NamedGroupsFillLaterCommands) {
    test::ScriptedPeer peer;
    peer.answer("READ", {"EPC=3000E280AB12 RSSI=-41"});
    // This answer is tied to the command with both names filled in, so the second expect passes
    // only if epc and rssi were both captured and replaced.
    peer.answer("WRITE 3000E280AB12 -41", {"OK"});
    connectTo(peer);
    const SequenceResult r = run(QStringLiteral(
        "READ\n#! expect EPC=(?<epc>[0-9A-F]+) RSSI=(?<rssi>-?\\d+)\nWRITE ${epc} ${rssi}\n"
        "#! expect OK\nCHECK ${epc}"));
    EXPECT_TRUE(r.passed()) << r.message().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.commands().size() == 3; }));
    EXPECT_EQ(peer.commands(),
              (QList<QByteArray>{"READ", "WRITE 3000E280AB12 -41", "CHECK 3000E280AB12"}));
}

TEST_F(SequenceLink, AnUnknownNameFailsItsStepAndIsNotSent) {
    test::ScriptedPeer peer;
    peer.answer("READ", {"OK"});
    connectTo(peer);
    const SequenceResult r = run(QStringLiteral("READ\n#! expect OK\nWRITE ${epc}"));
    EXPECT_EQ(r.outcome, SequenceResult::Outcome::unknownName);
    EXPECT_EQ(r.message(),
              QStringLiteral("Sequence failed at line 3: unknown name \u201C${epc}\u201D"));
    test::spinFor(50);
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"READ"});
}

TEST_F(SequenceLink, APromptWithoutALineEndingMatches) {
    test::ScriptedPeer peer("\r", "");
    peer.answer("CONNECT", {"Welcome\r\nlogin: "});
    connectTo(peer);
    // The "$" matches at the end of what has been received so far. It also protects the space
    // after the colon, since trailing spaces of a directive are dropped.
    const SequenceResult r = run(QStringLiteral("CONNECT\n#! expect login: $\nadmin"));
    EXPECT_TRUE(r.passed()) << r.message().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.commands().size() == 2; }));
    // The prompt is still no finished line.
    EXPECT_EQ(responses()->pendingText(), QByteArrayView("\nlogin: "));
}

TEST_F(SequenceLink, TerminalEmulationSeesTheSameBytes) {
    commSettings()->terminalEmulation(true);
    test::ScriptedPeer peer("\r", "\r\n");
    peer.answer("STATUS", {"\x1b[32mREADY\x1b[0m"});
    connectTo(peer);
    // The pattern is not anchored, so the colour sequences on either side of READY do not get in
    // its way.
    const SequenceResult r = run(QStringLiteral("STATUS\n#! expect READY\nGO"));
    EXPECT_TRUE(r.passed()) << r.message().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.commands().size() == 2; }));
}

TEST_F(SequenceLink, RepeatedStepsRunTheirCountAndConsecutiveExpectsConsumeInTurn) {
    test::ScriptedPeer peer;
    peer.answer("POLL", {"T1", "T2"});
    connectTo(peer);
    // T1 and T2 may arrive in one chunk, so the second expect has to go on from the text left
    // after the first match. The inner repeat runs twice in each of the three rounds and sends
    // nothing, which leaves three POLLs and one DONE.
    const SequenceResult r =
        run(QStringLiteral("#! repeat 3\nPOLL\n#! expect T1\n#! expect T2\n#! repeat 2\n#! wait "
                           "1\n#! end\n#! end\nDONE"));
    EXPECT_TRUE(r.passed()) << r.message().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.commands().size() == 4; }));
    EXPECT_EQ(peer.commands(), (QList<QByteArray>{"POLL", "POLL", "POLL", "DONE"}));
}

TEST_F(SequenceLink, AScriptWithAMistakeSendsNothing) {
    test::ScriptedPeer peer;
    connectTo(peer);
    // The mistake is on the last line, yet A and B must not go out: the whole script is read
    // before its first step runs.
    EXPECT_EQ(sequence()->start(script(QStringLiteral("A\nB\n#! expect (unclosed"))),
              SequenceNotifier::Start::badScript);
    // Only the start is compared, because the rest describes the pattern's own error.
    EXPECT_TRUE(sequence()->refusal().startsWith(QStringLiteral("Sequence not started: line 3: ")))
        << sequence()->refusal().toStdString();
    EXPECT_EQ(messages.texts, QStringList{sequence()->refusal()});
    test::spinFor(50);
    EXPECT_TRUE(peer.commands().isEmpty());
}

TEST_F(SequenceLink, ARepeatAndASequenceNeverRunAtOnce) {
    test::ScriptedPeer peer;
    connectTo(peer);
    ASSERT_TRUE(registry->read(repeatProvider)->start({"ver"}, 50, 0));
    EXPECT_EQ(sequence()->start(script(QStringLiteral("A"))), SequenceNotifier::Start::busy);
    // The repeat has to end first, or the sequence below would be refused as busy again.
    registry->read(repeatProvider)->stop();
    ASSERT_EQ(sequence()->start(script(QStringLiteral("A\n#! wait 5000"))),
              SequenceNotifier::Start::started);
    // The same exclusion the other way round: the sequence is in its long wait, so the repeat is
    // refused and its sender stays idle.
    EXPECT_FALSE(registry->read(repeatProvider)->start({"ver"}, 50, 0));
    EXPECT_FALSE(registry->read(repeatProvider)->sender().isRunning());
    // Ends the five-second wait before the fixture is torn down.
    sequence()->stop();
}

TEST_F(SequenceLink, ARunWithoutALinkConnectsFirst) {
    test::ScriptedPeer peer;
    peer.answer("A", {"OK"});
    apply(test::tcpSettings(peer.port()));
    result.reset();
    // run() cannot be used here, since it expects "started" and a start without a link answers
    // "connecting". The script goes on by itself once the link is up.
    EXPECT_EQ(sequence()->start(script(QStringLiteral("A\n#! expect OK"))),
              SequenceNotifier::Start::connecting);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->passed()) << result->message().toStdString();
}

}  // namespace
}  // namespace quillon
