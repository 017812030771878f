// The response filter over a million recorded 40-byte lines: building the
// passing index from scratch against a plain regular-expression scan of the
// same texts, and the cost of extending the index by 1,000 new lines. And a
// pattern that backtracks without end, filtered on the event loop the way
// the response window has it, with the longest stall of the loop.
#include "core/registry.h"
#include "model/resp_collection.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/response_line_filter.h"
#include "support/temp_documents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using quillon::LineEnding;
using quillon::RespCollection;
using quillon::ResponseLineFilter;

constexpr int kLineBytes = 40;
constexpr int kLines = 1'000'000;

// Reader-like answers of exactly 40 bytes: a tag number, a signal strength,
// and now and then a status word.
QByteArray makeLine(std::mt19937& rng) {
    static const char* const words[] = {"ok  ", "OK  ", "ERR ", "BUSY", "NONE", "DATA"};
    static const char hex[] = "0123456789ABCDEF";
    QByteArray line = "EPC:";
    for (int i = 0; i < 20; ++i) {
        line.append(hex[rng() % 16]);
    }
    line.append(" RSSI:-");
    line.append(static_cast<char>('4' + rng() % 5));
    line.append(static_cast<char>('0' + rng() % 10));
    line.append(' ');
    // A status word on one line in eight.
    line.append(rng() % 8 == 0 ? words[rng() % 6] : "    ");
    line.append("  ");
    line.resize(kLineBytes, ' ');
    return line;
}

void fill(RespCollection& c, int count, std::mt19937& rng) {
    for (int i = 0; i < count; ++i) {
        c.addLineBytes(makeLine(rng), LineEnding::cr);
    }
}

const RespCollection& millionLines() {
    static const RespCollection* collection = [] {
        auto* c = new RespCollection;
        std::mt19937 rng(42);
        fill(*c, kLines, rng);
        return c;
    }();
    return *collection;
}

// Arg 0: a word, case-insensitive; arg 1: a hexadecimal pattern ("OK").
struct Pattern {
    QString text;
    bool caseSensitive;
};
Pattern patternFor(int arg) {
    return arg == 0 ? Pattern{QStringLiteral("ok"), false} : Pattern{QStringLiteral("4F4B"), true};
}

void configure(ResponseLineFilter& f, const Pattern& p) {
    f.setFilterCaseSensitive(p.caseSensitive);
    f.setRxFilter(p.text);
}

void BM_FilterFull(benchmark::State& state) {
    const RespCollection& c = millionLines();
    const Pattern p = patternFor(static_cast<int>(state.range(0)));
    std::size_t passing = 0;
    std::size_t indexBytes = 0;
    for (auto _ : state) {
        ResponseLineFilter filter;
        configure(filter, p);
        const auto& indices = filter.completePassingIndices(c, false);
        passing = indices.size();
        indexBytes = indices.capacity() * sizeof(quint32);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * c.size() * kLineBytes);
    state.counters["passing"] = static_cast<double>(passing);
    state.counters["index_bytes_per_line"] = static_cast<double>(indexBytes) / c.size();
}
BENCHMARK(BM_FilterFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BaselineRegexScan(benchmark::State& state) {
    const RespCollection& c = millionLines();
    std::vector<QString> texts;
    texts.reserve(c.size());
    for (qsizetype i = 0; i < c.size(); ++i) {
        texts.push_back(QString::fromLatin1(c.bytesAt(i)));
    }
    const Pattern p = patternFor(static_cast<int>(state.range(0)));
    // The same compiled expression the filter uses.
    const QRegularExpression expression(quillon::ecmaScriptToPcre(p.text, false),
                                        p.caseSensitive
                                            ? QRegularExpression::NoPatternOption
                                            : QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    std::size_t matching = 0;
    for (auto _ : state) {
        matching = 0;
        for (const QString& text : texts) {
            matching += expression.match(text).hasMatch() ? 1 : 0;
        }
        benchmark::DoNotOptimize(matching);
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * c.size() * kLineBytes);
    state.counters["passing"] = static_cast<double>(matching);
}
BENCHMARK(BM_BaselineRegexScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Extending an index over `range(0)` lines by 1,000 new ones.
void BM_FilterAppend(benchmark::State& state) {
    constexpr int kBatch = 1000;
    RespCollection c;
    std::mt19937 rng(7);
    fill(c, static_cast<int>(state.range(0)), rng);
    ResponseLineFilter filter;
    configure(filter, patternFor(0));
    filter.completePassingIndices(c, false);
    const quint64 revision = filter.indexRevision();
    for (auto _ : state) {
        state.PauseTiming();
        fill(c, kBatch, rng);
        state.ResumeTiming();
        benchmark::DoNotOptimize(filter.completePassingIndices(c, false).data());
    }
    if (filter.indexRevision() != revision) {
        state.SkipWithError("the index was rebuilt instead of extended");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kLineBytes);
}
BENCHMARK(BM_FilterAppend)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// Milliseconds of processor time this thread has used: on a machine shared
// with other work, a gap of the wall clock may be time the thread was not
// even running.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// "(a+)+$" over lines of thirty 'a' and a 'b': every line makes the
// expression try every split of the run until its work limit stops it.
// The lines are recorded first; then the pattern is set and the index is
// built in slices on the event loop, as the response window asks for it,
// while a zero-time timer measures how long the loop is held at a time.
void BM_FilterPathological(benchmark::State& state) {
    constexpr qsizetype kPathologicalLines = 100'000;
    const QByteArray line = QByteArray(30, 'a') + 'b' + '\n';
    QByteArray stream;
    stream.reserve(line.size() * kPathologicalLines);
    for (qsizetype i = 0; i < kPathologicalLines; ++i) {
        stream += line;
    }
    using Clock = std::chrono::steady_clock;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    double totalMs = 0;
    bool gaveUp = false;
    qsizetype passing = -1;
    for (auto _ : state) {
        quillon::Platform platform;
        platform.documents = std::make_shared<quillon::bench::TempDocuments>();
        quillon::Registry registry(platform);
        registry.read(quillon::commSettingProvider)->rxLineEnding(LineEnding::lf);
        registry.read(quillon::connectionProvider);
        auto* response = registry.read(quillon::responseDataProvider);
        constexpr qsizetype kChunk = 4096;
        for (qsizetype at = 0; at < stream.size(); at += kChunk) {
            response->handleData(
                QByteArrayView(stream).sliced(at, std::min(kChunk, stream.size() - at)));
        }

        QEventLoop loop;
        Clock::time_point last = Clock::now();
        Clock::duration longest{};
        double lastCpu = threadCpuMs();
        double longestBusy = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
            const double cpu = threadCpuMs();
            longestBusy = std::max(longestBusy, cpu - lastCpu);
            lastCpu = cpu;
        });
        // The response window reads the index again after every slice.
        QObject::connect(response, &quillon::ResponseDataNotifier::filterIndexProgressed, [&] {
            if (response->passingIndex(false).isIndexComplete()) {
                loop.quit();
            }
        });
        const auto start = Clock::now();
        probe.start();
        QTimer::singleShot(0, [&] {
            // A key typed into the filter field: the pattern, then the first refresh.
            response->setRxFilter(QStringLiteral("(a+)+$"));
            if (response->passingIndex(false).isIndexComplete()) {
                loop.quit();
            }
        });
        loop.exec();
        probe.stop();
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        longestStallMs = std::chrono::duration<double, std::milli>(longest).count();
        longestBusyMs = std::max(longestBusy, threadCpuMs() - lastCpu);
        totalMs = std::chrono::duration<double, std::milli>(now - start).count();
        gaveUp = response->filter().matchGaveUp();
        passing = response->filter().knownCount();
    }
    state.SetItemsProcessed(state.iterations() * kPathologicalLines);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["longest_stall_ms"] = longestStallMs;
    // The same gaps counted in processor time of the loop's thread.
    state.counters["longest_stall_cpu_ms"] = longestBusyMs;
    state.counters["filter_total_ms"] = totalMs;
    state.counters["gave_up"] = gaveUp ? 1 : 0;
    state.counters["passing"] = static_cast<double>(passing);
}
BENCHMARK(BM_FilterPathological)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
