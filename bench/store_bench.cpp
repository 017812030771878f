// Lines kept on disk: ten million 40-byte lines through the receive path into
// a collection whose store is a file in a cache folder on the build's disk;
// what that costs the program's own memory, and the receive rate, an export
// and a scan of the stored lines cold and warm, each against a baseline in
// the same run.
#include "core/registry.h"
#include "model/line_store_home.h"
#include "model/line_store_writer.h"
#include "model/view_settings.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/response_export.h"
#include "support/temp_documents.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quillon;

constexpr qsizetype kChunk = 4 * 1024;
constexpr qsizetype kLineBytes = 40;  // including "\r\n"
constexpr qsizetype kBigLines = 10'000'000;
constexpr qsizetype kPassLines = 100'000;

// The program's own memory that no file backs, from the kernel's account.
double rssAnonBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stod(line.substr(8)) * 1024.0;
        }
    }
    return -1;
}

// The store folder of this run, beneath the working folder (the build's disk,
// not a memory file system).
struct StoreFolder {
    StoreFolder() : cache(QDir::currentPath() + QStringLiteral("/store-bench-XXXXXX")) {
        openLineStoreHome(cache.path());
    }
    ~StoreFolder() { closeLineStoreHome(); }
    QTemporaryDir cache;
};

struct ReceiveRig {
    ReceiveRig() {
        Platform platform;
        platform.documents = std::make_shared<bench::TempDocuments>();
        registry = std::make_unique<Registry>(platform);
        registry->read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
        response = registry->read(responseDataProvider);
        registry->read(connectionProvider);
    }
    void feed(QByteArrayView bytes) const {
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            response->handleData(bytes.sliced(at, std::min(kChunk, bytes.size() - at)));
        }
    }
    std::unique_ptr<Registry> registry;
    ResponseDataNotifier* response = nullptr;
};

QByteArray makeLines(qsizetype count) {
    QByteArray out;
    out.reserve(count * kLineBytes);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(10, '0') + ' ';
        line += QByteArray(kLineBytes - 2 - line.size(), char('A' + i % 26));
        out += line;
        out += "\r\n";
    }
    return out;
}

// Ten million lines through the receive path: growth of the program's own
// memory per received byte, and the store's bytes per line.
void BM_StoreTenMillionLines(benchmark::State& state) {
    StoreFolder folder;
    const QByteArray pass = makeLines(kPassLines);  // fed 100 times
    double anonPerByte = 0;
    double diskPerLine = 0;
    double heldPerLine = 0;
    double indexPerLine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<ReceiveRig>();
        rig->feed(pass);  // the first blocks, the rig's own start-up
        rig->response->fullCollection().clear();
        const double before = rssAnonBytes();
        state.ResumeTiming();
        for (qsizetype k = 0; k < kBigLines / kPassLines; ++k) {
            rig->feed(pass);
        }
        state.PauseTiming();
        const RespCollection& lines = rig->response->fullCollection();
        if (lines.size() != kBigLines || !lines.isOnDisk() || lines.linesHeldInMemory() != 0) {
            state.SkipWithError("lines missing or not on disk");
            break;
        }
        const double received = double(kBigLines * kLineBytes);
        anonPerByte = (rssAnonBytes() - before) / received;
        diskPerLine = double(lines.diskBytes()) / double(kBigLines);
        heldPerLine = double(lines.memoryUsage()) / double(kBigLines);
        indexPerLine = double(lines.indexBytes()) / double(kBigLines);
        rig.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigLines * kLineBytes);
    state.counters["rss_anon_per_byte"] = anonPerByte;
    state.counters["index_bytes_per_line"] = indexPerLine;
    state.counters["disk_bytes_per_line"] = diskPerLine;
    state.counters["memory_bytes_per_line"] = heldPerLine;
    state.counters["writer_window_bytes"] = double(LineStoreWriter::instance().memoryUsage());
}
BENCHMARK(BM_StoreTenMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// The receive rate with the store, 100,000 lines a pass.
void BM_ReceiveLinesStored(benchmark::State& state) {
    StoreFolder folder;
    const QByteArray data = makeLines(kPassLines);
    ReceiveRig rig;
    for (auto _ : state) {
        rig.feed(data);
        state.PauseTiming();
        if (rig.response->fullCollection().size() != kPassLines) {
            state.SkipWithError("wrong line count");
        }
        rig.response->fullCollection().clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * kPassLines);
}
BENCHMARK(BM_ReceiveLinesStored)->Unit(benchmark::kMillisecond);

// The same with the CPU time of every thread: the store's writer thread does
// the file writes off the receiving thread.
void BM_ReceiveLinesStoredAllThreads(benchmark::State& state) {
    BM_ReceiveLinesStored(state);
}
BENCHMARK(BM_ReceiveLinesStoredAllThreads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BaselineSplitLines(benchmark::State& state) {
    const QByteArray data = makeLines(kPassLines);
    std::vector<std::string_view> views;
    for (auto _ : state) {
        views.clear();
        const char* p = data.constData();
        const char* end = p + data.size();
        while (p < end) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!lf) {
                break;
            }
            const char* stop = (lf > p && lf[-1] == '\r') ? lf - 1 : lf;
            views.emplace_back(p, std::size_t(stop - p));
            p = lf + 1;
        }
        benchmark::DoNotOptimize(views.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * kPassLines);
}
BENCHMARK(BM_BaselineSplitLines)->Unit(benchmark::kMillisecond);

// One million stored lines, for the export and the scans.
struct StoredMillion {
    StoredMillion() { rig.feed(makeLines(1'000'000)); }
    StoreFolder folder;
    ReceiveRig rig;
    const RespCollection& lines() const { return rig.response->fullCollection(); }
};

StoredMillion& storedMillion() {
    static auto* stored = new StoredMillion;
    return *stored;
}

// Export of every stored line (arg 1: with the page cache dropped first).
void BM_ExportStored(benchmark::State& state) {
    const RespCollection& c = storedMillion().lines();
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/store-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    qint64 written = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            c.dropCache();
            state.ResumeTiming();
        }
        if (const auto error = exportToFile(path, c.snapshot(), ViewSettings())) {
            state.SkipWithError(error->toStdString().c_str());
            break;
        }
        written = QFile(path).size();
    }
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_ExportStored)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written and flushed as one plain file.
void BM_BaselineWriteSynced(benchmark::State& state) {
    const RespCollection& c = storedMillion().lines();
    const QByteArray content(renderExport(c.snapshot(), ViewSettings()).size(), 'x');
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/store-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("plain.txt"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size()) {
            state.SkipWithError("write failed");
            break;
        }
        ::fdatasync(file.handle());
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}
BENCHMARK(BM_BaselineWriteSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading one screen of 40 stored lines far back, with the read-ahead asked
// first (arg 1: from a dropped page cache, as after a long run).
void BM_ReadScreenStored(benchmark::State& state) {
    const RespCollection& c = storedMillion().lines();
    qsizetype first = 0;
    std::size_t sum = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            c.dropCache();
            state.ResumeTiming();
        }
        first = (first + 7919 * 40) % (c.size() - 40);
        c.prefetch(first, first + 40);
        for (qsizetype i = first; i < first + 40; ++i) {
            const QByteArrayView bytes = c.bytesAt(i);
            sum += std::size_t(bytes.size()) + std::size_t(uchar(bytes[0]));
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_ReadScreenStored)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
