// Sequences: how exactly waits keep time (1,000 steps of "#! wait 10", and
// how late an expect's time-out ends); how fast an expect reacts to the
// chunk that completes it while a peer on loopback sends 10,000 lines a
// second (the time from the peer writing that chunk to the next command
// reaching the peer); and what waiting for a pattern across a 10 MB answer
// costs, fed in 4 KiB chunks, beside one scan of the same bytes in one piece.
#include "core/registry.h"
#include "model/cmd_line.h"
#include "model/connection_settings.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/sequence_notifier.h"
#include "provider/sequence_runner.h"
#include "provider/stream_matcher.h"
#include "support/loopback_peer.h"
#include "support/temp_documents.h"
#include "view_logic/sequence_lines.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

// Numbers the lines from 1, as the size is read before the push. The lines must form a valid
// script, because the parse result is dereferenced at once.
SequenceScript scriptOf(const QStringList& lines) {
    std::vector<CmdLine> stored;
    for (const QString& line : lines) {
        stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), line));
    }
    return *SequenceScript::parse(sequenceLines(stored)).script;
}

// Runs this thread's event loop between tests of done(), so that timers and socket events handled
// on this thread can make it true. It has no time limit of its own: the condition must come true
// in the end.
template <class Done>
void spinUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// Takes a copy because it sorts. The index is p times the count, rounded down and held to the last
// element: of 40 values, 0.50 picks index 20, while 0.99 (39.6) and 1.0 (40) both pick index 39,
// the largest. No values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// 1,000 waits of 10 ms: the run should take 10.000 s, however late each
// wake-up comes.
void BM_ThousandWaitsOf10ms(benchmark::State& state) {
    QStringList lines;
    for (int i = 0; i < 1000; ++i) {
        lines << QStringLiteral("#! wait 10");
    }
    const SequenceScript script = scriptOf(lines);
    SteadyRepeatClock clock;
    SequenceRunner runner(clock, [](const QString&) {});
    double seconds = 0;
    for (auto _ : state) {
        bool done = false;
        // Connected before start(), so that even a finish during that call would be seen. The
        // lambda holds a reference to this pass's `done`, which is why it is disconnected before
        // `done` goes out of scope.
        QObject::connect(&runner, &SequenceRunner::finished, [&] { done = true; });
        const auto start = Clock::now();
        runner.start(script);
        spinUntil([&] { return done; });
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        QObject::disconnect(&runner, &SequenceRunner::finished, nullptr, nullptr);
    }
    state.counters["run_s"] = seconds;
    // Lateness that adds up shows here: 0.1 ms lost on each of the 1,000 waits would give 100 ms.
    // A negative value means the run ended early.
    state.counters["off_by_ms"] = (seconds - 10.0) * 1000.0;
    state.SetItemsProcessed(state.iterations() * 1000);
}
// One pass already takes about ten seconds, and real time is reported because a waiting thread
// uses little CPU time.
BENCHMARK(BM_ThousandWaitsOf10ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// How late an expect's time-out of 50 ms ends, over 40 runs.
void BM_ExpectTimeOutLateness(benchmark::State& state) {
    // The runner is handed no bytes in this benchmark, so the pattern cannot match and the
    // time-out is what ends each run.
    const SequenceScript script = scriptOf({QStringLiteral("#! expect NEVER within 50")});
    SteadyRepeatClock clock;
    SequenceRunner runner(clock, [](const QString&) {});
    std::vector<double> late;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            bool done = false;
            QObject::connect(&runner, &SequenceRunner::finished, [&] { done = true; });
            const auto start = Clock::now();
            runner.start(script);
            spinUntil([&] { return done; });
            // Only the excess over the 50 ms is kept: a run of 50.8 ms is stored as 0.8.
            late.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() -
                           50.0);
            QObject::disconnect(&runner, &SequenceRunner::finished, nullptr, nullptr);
        }
    }
    state.counters["late_p50_ms"] = percentile(late, 0.50);
    state.counters["late_p99_ms"] = percentile(late, 0.99);
    state.counters["late_max_ms"] = percentile(late, 1.0);
}
BENCHMARK(BM_ExpectTimeOutLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reader on a helper thread: 10 lines of 40 bytes every millisecond, and
// every 20th millisecond a chunk that ends in "MARK"; it notes when it wrote
// that chunk and when the command "GO" arrived back.
class StreamingReader {
public:
    // The socket and port are set before the thread starts, so run() finds them ready and port()
    // needs no lock.
    StreamingReader() {
        _listen = bench::listenOnLoopback(_port);
        _thread = std::thread([this] { run(); });
    }
    ~StreamingReader() {
        // The order matters: the flag ends the tick loop, the shutdown wakes an accept() still
        // waiting for a client, and the socket is closed only after the join, when run() can no
        // longer use it.
        _stop = true;
        ::shutdown(_listen, SHUT_RDWR);
        _thread.join();
        ::close(_listen);
    }
    quint16 port() const { return _port; }
    int marks() const { return _marks.load(); }
    // Reaction times in microseconds, each from the marked chunk's write to "GO" read.
    std::vector<double> reactions() {
        // Returns a copy under the lock, since the helper thread may append while the caller polls
        // for the count.
        std::lock_guard lock(_mutex);
        return _reactions;
    }

private:
    // Serves a single client on the helper thread. Each tick sends one chunk, then reads replies
    // until the next tick is due, so writing and timing happen on the same thread and need no lock
    // between them.
    void run() {
        const int client = ::accept(_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        QByteArray line = QByteArray(38, 'x') + "\r\n";
        Clock::time_point marked{};
        bool waitingForGo = false;
        QByteArray received;
        auto next = Clock::now();
        for (int tick = 0; !_stop; ++tick) {
            // Counted from the previous target, not from now, so a late tick is followed by a
            // shorter one and the average stays at 1,000 ticks, or 10,000 lines, a second.
            next += std::chrono::milliseconds(1);
            QByteArray chunk = line.repeated(10);
            // Ticks 19, 39, 59 and so on carry the mark, unless the last one is still unanswered.
            // With one mark open at a time, each "GO" can be paired with `marked`.
            const bool mark = tick % 20 == 19 && !waitingForGo;
            if (mark) {
                chunk += "MARK\r\n";
            }
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, which ends
            // the loop, instead of a SIGPIPE that would end the process.
            if (::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) <= 0) {
                break;
            }
            if (mark) {
                // Taken once send() has returned, so the cost of the write is not part of the
                // reaction time.
                marked = Clock::now();
                waitingForGo = true;
                ++_marks;
            }
            // Read until the next tick, noting when "GO" comes back.
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now());
                if (left.count() <= 0) {
                    break;
                }
                pollfd fd{client, POLLIN, 0};
                // poll() takes whole milliseconds: 400 µs left would divide to 0 and make it
                // return at once, so the wait is raised to 1. That can run past the tick, which
                // the fixed schedule then makes up.
                if (::poll(&fd, 1, int(std::max<qint64>(1, left.count() / 1000))) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n <= 0) {
                        continue;
                    }
                    // Read before the search below, so the parsing does not add to the reaction
                    // time.
                    const auto at = Clock::now();
                    received.append(buffer, n);
                    // Bytes are gathered across reads because "GO\r" can arrive in pieces, such as
                    // "G" and then "O\r". Each match is removed with all that precedes it, so none
                    // counts twice.
                    while (received.contains("GO\r")) {
                        received.remove(0, received.indexOf("GO\r") + 3);
                        if (waitingForGo) {
                            std::lock_guard lock(_mutex);
                            _reactions.push_back(
                                std::chrono::duration<double, std::micro>(at - marked).count());
                            waitingForGo = false;
                        }
                    }
                }
            }
        }
        ::close(client);
    }

    int _listen = -1;
    quint16 _port = 0;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<int> _marks{0};
    // Guards _reactions, which the helper thread fills and the benchmark's thread copies.
    std::mutex _mutex;
    std::vector<double> _reactions;
};

void BM_ExpectReactionUnder10kLinesPerSecond(benchmark::State& state) {
    // Must equal the repeat count in the script below, because the loop waits for this many
    // reactions after a passed run.
    constexpr int kRounds = 200;
    StreamingReader reader;
    Platform platform;
    platform.documents = std::make_shared<bench::TempDocuments>();
    Registry registry(platform);
    registry.read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
    // The reader looks for "GO\r", so the command has to go out with a carriage return; without it
    // no reaction would be recorded.
    registry.read(commSettingProvider)->txLineEnding(LineEnding::cr);
    DeviceConnector* connector = registry.read(connectionProvider);
    auto settings = std::make_shared<ConnectionSettings>();
    settings->ipAddr = QStringLiteral("127.0.0.1");
    settings->ipPort = reader.port();
    // Each waitFor() blocks until its coroutine is done, so the address and port are in place
    // before connect() begins.
    QCoro::waitFor(connector->setConnectionSettings(settings, false));
    QCoro::waitFor(connector->connect());
    if (connector->connectionState() != DeviceConnectionState::connected) {
        state.SkipWithError("cannot connect to the loopback reader");
        return;
    }
    SequenceNotifier* sequence = registry.read(sequenceProvider);
    std::vector<CmdLine> stored;
    for (const char* line : {"#! repeat 200", "#! expect MARK within 5000", "GO", "#! end"}) {
        stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), QString::fromLatin1(line)));
    }
    std::vector<double> reactions;
    bool passed = false;
    for (auto _ : state) {
        bool done = false;
        QObject::connect(sequence, &SequenceNotifier::finished, [&](const SequenceResult& r) {
            done = true;
            passed = r.passed();
        });
        sequence->start(sequenceLines(stored));
        spinUntil([&] { return done; });
        // The sequence can finish before the reader has picked up the last "GO", so wait for that
        // sample too. A failed run may never reach 200 reactions, hence the way out through
        // !passed.
        spinUntil([&] { return int(reader.reactions().size()) >= kRounds || !passed; });
        reactions = reader.reactions();
    }
    if (!passed) {
        state.SkipWithError("the sequence did not pass");
        return;
    }
    state.counters["rounds"] = double(reactions.size());
    state.counters["reaction_p50_us"] = percentile(reactions, 0.50);
    state.counters["reaction_p99_us"] = percentile(reactions, 0.99);
    state.counters["reaction_max_us"] = percentile(reactions, 1.0);
    state.counters["rx_bytes"] = double(connector->rxCount());
}
// One pass holds all 200 rounds; with marks at least 20 ticks of 1 ms apart, it takes about four
// seconds or more.
BENCHMARK(BM_ExpectReactionUnder10kLinesPerSecond)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10 MB of 40-byte lines without the pattern, then the line it waits for.
QByteArray tenMegabytes() {
    QByteArray bytes;
    const QByteArray line = QByteArray("TAG 3000E2801160600000") + QByteArray(16, 'x') + "\r\n";
    while (bytes.size() < 10 * 1000 * 1000) {
        bytes += line;
    }
    return bytes + "RESULT OK\r\n";
}

constexpr char kPattern[] = "RESULT (?<status>OK|FAIL)";

// The baseline: one scan of the whole answer in one piece by the same pattern.
void BM_BaselineOneScanOf10MB(benchmark::State& state) {
    const QByteArray answer = tenMegabytes();
    const auto pattern = StreamPattern::compile(QString::fromLatin1(kPattern));
    for (auto _ : state) {
        // A new matcher for each pass keeps bytes of the previous pass out of this one. The
        // pattern is compiled once, outside the timed loop.
        StreamMatcher matcher(pattern);
        if (!matcher.feed(answer)) {
            state.SkipWithError("no match");
        }
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_BaselineOneScanOf10MB)->Unit(benchmark::kMillisecond);

// A bare byte search for the literal end of the answer, in one piece.
void BM_BaselineBareSearchOf10MB(benchmark::State& state) {
    const QByteArray answer = tenMegabytes();
    for (auto _ : state) {
        // The result is unused, so DoNotOptimize keeps the compiler from dropping the search.
        benchmark::DoNotOptimize(answer.indexOf("RESULT OK"));
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_BaselineBareSearchOf10MB)->Unit(benchmark::kMillisecond);

// The same bytes fed as 4 KiB chunks to the matcher, as they arrive.
void BM_MatcherOver10MBIn4KiBChunks(benchmark::State& state) {
    const QByteArray answer = tenMegabytes();
    const auto pattern = StreamPattern::compile(QString::fromLatin1(kPattern));
    for (auto _ : state) {
        StreamMatcher matcher(pattern);
        bool matched = false;
        // The answer makes 2,442 chunks. The last holds 1,675 bytes, with the whole result line
        // among them, so a match comes only after all the others have been fed.
        for (qsizetype at = 0; at < answer.size() && !matched; at += 4096) {
            matched = matcher.feed(
                QByteArrayView(answer).sliced(at, std::min<qsizetype>(4096, answer.size() - at)));
        }
        if (!matched) {
            state.SkipWithError("no match");
        }
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_MatcherOver10MBIn4KiBChunks)->Unit(benchmark::kMillisecond);

// The whole runner: an expect and a fail pattern watching the same chunks.
void BM_RunnerExpectAndFailOver10MBIn4KiBChunks(benchmark::State& state) {
    const QByteArray answer = tenMegabytes();
    // "ERROR" appears nowhere in the answer, so the fail pattern stays active to the end without
    // stopping the run.
    const SequenceScript script =
        scriptOf({QStringLiteral("#! fail ERROR"), QStringLiteral("#! expect ") + kPattern});
    SteadyRepeatClock clock;
    SequenceRunner runner(clock, [](const QString&) {});
    for (auto _ : state) {
        runner.start(script);
        // No event loop runs here, so the run has to end inside received(); the loop stops feeding
        // as soon as it does.
        for (qsizetype at = 0; at < answer.size() && runner.isRunning(); at += 4096) {
            runner.received(
                QByteArrayView(answer).sliced(at, std::min<qsizetype>(4096, answer.size() - at)));
        }
        if (!runner.lastResult().passed() || runner.isRunning()) {
            state.SkipWithError("the run did not pass");
        }
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(BM_RunnerExpectAndFailOver10MBIn4KiBChunks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since spinUntil() processes events through it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
