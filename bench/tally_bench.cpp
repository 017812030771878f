// The tag tally: counting 10,000,000 recorded lines that report 1,000,000
// distinct tags, against the response filter's index over the same lines
// with the same pattern (BM_FilterFull), with the tally's memory per tag, by
// the key alone and by a pattern of a key and two numeric fields (RSSI and
// antenna); and the tag panel on the offscreen platform refreshing its sorted
// table of 1,000,000 tags while lines go on arriving, with the longest stall
// of the event loop, without fields and with the two fields' columns.
#include "core/registry.h"
#include "model/resp_collection.h"
#include "pages/response_pane/tag_panel.h"
#include "pages/response_pane/tag_table_model.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/response_line_filter.h"
#include "provider/tag_settings_notifier.h"
#include "provider/tag_tally.h"
#include "provider/tag_tally_notifier.h"
#include "support/temp_documents.h"

#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kLineBytes = 40;
constexpr qsizetype kIngestLines = 10'000'000;
constexpr qsizetype kDistinctTags = 1'000'000;

// The 24 hexadecimal digits of tag k: a fixed prefix and k scrambled.
QByteArray tagOf(qsizetype k) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray tag = "E2801160";
    quint64 x = quint64(k) * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 16; ++i) {
        tag.append(hex[(x >> (4 * i)) & 0xF]);
    }
    return tag;
}

// A reader's report of 40 bytes: "EPC:<tag> RSSI:-5x a", the RSSI and the
// antenna a changing from line to line, padded with spaces.
QByteArray lineFor(qsizetype k, qsizetype n) {
    QByteArray line =
        "EPC:" + tagOf(k) + " RSSI:-5" + char('0' + n % 10) + ' ' + char('1' + (n / 10) % 4);
    line.resize(kLineBytes, ' ');
    return line;
}

// Line n reports tag (n * 7919) mod 1,000,000: every tag ten times, spread out.
const RespCollection& tenMillionLines() {
    static const RespCollection* collection = [] {
        auto* c = new RespCollection;
        for (qsizetype n = 0; n < kIngestLines; ++n) {
            c->addLineBytes(lineFor((n * 7919) % kDistinctTags, n), LineEnding::cr, false,
                            1'700'000'000'000'000 + n);
        }
        return c;
    }();
    return *collection;
}

// Milliseconds of processor time this thread has used: on a machine shared
// with other work, a gap of the wall clock may be time the thread was not
// even running.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

const QString kPattern = QString::fromLatin1(kDefaultTagPattern);
// The key and two fields of numbers.
const QString kFieldPattern =
    QStringLiteral("(?<tag>[0-9A-F]{24}) RSSI:(?<rssi>-?\\d+) (?<ant>\\d+)");

void BM_FilterFull(benchmark::State& state) {
    const RespCollection& c = tenMillionLines();
    std::size_t passing = 0;
    for (auto _ : state) {
        ResponseLineFilter filter;
        filter.setRxFilter(kPattern);
        const auto& indices = filter.completePassingIndices(c, false);
        passing = indices.size();
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * c.size() * kLineBytes);
    state.counters["passing"] = double(passing);
}
BENCHMARK(BM_FilterFull)->Iterations(2)->Unit(benchmark::kMillisecond);

// The same index by the pattern of a key and two fields: what matching that
// pattern costs before anything is counted, for reading BM_TallyIngestFields.
void BM_FilterFullFieldPattern(benchmark::State& state) {
    const RespCollection& c = tenMillionLines();
    std::size_t passing = 0;
    for (auto _ : state) {
        ResponseLineFilter filter;
        filter.setRxFilter(kFieldPattern);
        const auto& indices = filter.completePassingIndices(c, false);
        passing = indices.size();
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * c.size() * kLineBytes);
    state.counters["passing"] = double(passing);
}
BENCHMARK(BM_FilterFullFieldPattern)->Iterations(2)->Unit(benchmark::kMillisecond);

// As the tally's holder counts: every line of the collection, its bytes and
// time stamp.
void ingest(benchmark::State& state, const QString& pattern, int fields) {
    const RespCollection& c = tenMillionLines();
    qsizetype tags = 0;
    qint64 reads = 0;
    std::size_t memory = 0;
    bool numeric = true;
    for (auto _ : state) {
        TagTally tally;
        if (!tally.setPattern(pattern)) {
            state.SkipWithError("pattern refused");
            return;
        }
        for (qsizetype i = 0; i < c.size(); ++i) {
            tally.countLine(c.bytesAt(i), c.timestampUsAt(i));
        }
        tags = tally.tagCount();
        reads = tally.readCount();
        memory = tally.memoryUsage();
        for (int f = 0; f < tally.fields().count(); ++f) {
            numeric = numeric && tally.fields().isNumeric(f);
        }
        if (tally.fields().count() != fields) {
            numeric = false;
        }
        state.PauseTiming();
        tally.clear();
        state.ResumeTiming();
    }
    if (tags != kDistinctTags || reads != kIngestLines || !numeric) {
        state.SkipWithError("wrong tally");
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * c.size() * kLineBytes);
    state.counters["tags"] = double(tags);
    state.counters["bytes_per_tag"] = double(memory) / double(std::max<qsizetype>(1, tags));
    // The goal: 150 bytes a tag and 24 more for each field of numbers.
    state.counters["bytes_per_tag_goal"] = 150.0 + 24.0 * fields;
}

void BM_TallyIngest(benchmark::State& state) {
    ingest(state, kPattern, 0);
}
BENCHMARK(BM_TallyIngest)->Iterations(2)->Unit(benchmark::kMillisecond);

// A key and two fields of numbers: every read also keeps the last value and
// the least, sum and greatest of each field, and its reads per value.
void BM_TallyIngestFields(benchmark::State& state) {
    ingest(state, kFieldPattern, 2);
}
BENCHMARK(BM_TallyIngestFields)->Iterations(2)->Unit(benchmark::kMillisecond);

// The panel shown, sorted by `sortColumn`, a row selected, over 1,000,000
// tags counted from held lines by `pattern`; then lines of known and new tags
// keep arriving in chunks every 10 ms for five seconds while the panel
// refreshes four times a second. A zero-time timer measures how long the loop
// is held at a time.
void tableRefresh(benchmark::State& state, const QString& pattern, int sortColumn) {
    constexpr qsizetype kChunkLines = 500;
    double longestMs = 0;
    double longestCpuMs = 0;
    double p99Ms = 0;
    int sorts = 0;
    qsizetype tags = 0;
    for (auto _ : state) {
        Platform platform;
        platform.documents = std::make_shared<bench::TempDocuments>();
        Registry registry(platform);
        registry.read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        registry.read(connectionProvider);
        auto* data = registry.read(responseDataProvider);
        QByteArray held;
        for (qsizetype k = 0; k < kDistinctTags; ++k) {
            held += lineFor(k, k) + '\n';
            if (held.size() > (1 << 20)) {
                data->handleData(held);
                held.clear();
            }
        }
        data->handleData(held);

        auto* tagsHolder = registry.read(tagTallyProvider);
        if (!tagsHolder->setPattern(pattern)) {
            state.SkipWithError("pattern refused");
            return;
        }
        registry.read(tagSettingsProvider)->setPanelVisible(true);
        QEventLoop counting;
        QObject::connect(tagsHolder, &TagTallyNotifier::counted, [&] {
            if (tagsHolder->uncountedLines() == 0) {
                counting.quit();
            }
        });
        counting.exec();

        TagPanel panel(registry);
        panel.resize(800, 600);
        panel.show();
        if (panel.model()->columnCount() <= sortColumn) {
            state.SkipWithError("no such column");
            return;
        }
        QEventLoop sorted;
        QObject::connect(panel.model(), &TagTableModel::sorted, &sorted, &QEventLoop::quit);
        if (sortColumn != panel.model()->sortColumn()) {
            panel.table()->sortByColumn(sortColumn, Qt::AscendingOrder);
        }
        sorted.exec();
        panel.table()->selectRow(3);
        QObject::connect(panel.model(), &TagTableModel::sorted, [&] { ++sorts; });

        std::vector<double> gaps;
        Clock::time_point last = Clock::now();
        double lastCpu = threadCpuMs();
        double longestCpu = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            const double cpu = threadCpuMs();
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastCpu = cpu;
        });
        qsizetype next = 0;
        QTimer feed;
        feed.setInterval(10);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            QByteArray chunk;
            for (qsizetype i = 0; i < kChunkLines; ++i, ++next) {
                // One line in ten a tag not seen before.
                const qsizetype k =
                    next % 10 == 0 ? kDistinctTags + next : (next * 7919) % kDistinctTags;
                chunk += lineFor(k, next) + '\n';
            }
            data->handleData(chunk);
        });
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        last = Clock::now();
        lastCpu = threadCpuMs();
        probe.start();
        feed.start();
        loop.exec();
        probe.stop();
        feed.stop();
        std::sort(gaps.begin(), gaps.end());
        longestMs = gaps.empty() ? 0 : gaps.back();
        longestCpuMs = longestCpu;
        p99Ms = gaps.empty() ? 0 : gaps[std::size_t(double(gaps.size() - 1) * 0.99)];
        tags = tagsHolder->tally().tagCount();
    }
    state.SetItemsProcessed(state.iterations() * tags);
    state.SetBytesProcessed(state.iterations() * tags * kLineBytes);
    state.counters["longest_stall_ms"] = longestMs;
    // The same gaps counted in processor time of the loop's thread.
    state.counters["longest_stall_cpu_ms"] = longestCpuMs;
    state.counters["p99_stall_ms"] = p99Ms;
    state.counters["sorts"] = sorts;
    state.counters["tags"] = double(tags);
}

void BM_TallyTableRefresh(benchmark::State& state) {
    tableRefresh(state, kPattern, TagTableModel::countColumn);
}
BENCHMARK(BM_TallyTableRefresh)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the two fields' columns, sorted by the RSSI: every refresh sorts the
// million tags again by a field's last value.
void BM_TallyTableRefreshFields(benchmark::State& state) {
    tableRefresh(state, kFieldPattern, TagTableModel::kFixedColumns);
}
BENCHMARK(BM_TallyTableRefreshFields)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
