// Export of a million recorded lines (render and atomic write) against
// writing the same number of bytes to a file in one go, and the lateness of
// the event loop while the program exports ten million lines.
#include "core/platform.h"
#include "core/registry.h"
#include "model/resp_collection.h"
#include "provider/response_data_notifier.h"
#include "provider/response_export.h"
#include "support/temp_documents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

using quillon::LineEnding;
using quillon::RespCollection;
using quillon::ViewSettings;

constexpr int kLines = 1'000'000;

// Tag reads of 40 bytes, one command among every hundred lines, a line every
// 50 microseconds (so the stamps' seconds change as in real traffic).
void addTagReads(RespCollection& c, int count) {
    std::mt19937 rng(42);
    static const char hex[] = "0123456789ABCDEF";
    qint64 t = 1'700'000'000'000'000;
    for (int i = 0; i < count; ++i) {
        QByteArray line = "EPC:";
        for (int k = 0; k < 20; ++k) {
            line.append(hex[rng() % 16]);
        }
        line.append(" RSSI:-61 ANT:1 OK ");
        line.resize(40, ' ');
        t += 50;
        c.addLineBytes(line, LineEnding::cr, i % 100 == 0, t);
    }
}

const RespCollection& millionLines() {
    static const RespCollection* collection = [] {
        auto* c = new RespCollection;
        addTagReads(*c, kLines);
        return c;
    }();
    return *collection;
}

// Arg 0: text with the default "HH:mm:ss" stamps; arg 1: hexadecimal with
// millisecond stamps and line endings.
ViewSettings settingsFor(int arg) {
    ViewSettings s;
    if (arg == 1) {
        s.rxAsHex = true;
        s.tsFormat = quillon::TimestampFormat::hhmmssSSS;
        s.showLineEndings = true;
    }
    return s;
}

void BM_Export(benchmark::State& state) {
    const RespCollection& c = millionLines();
    const ViewSettings settings = settingsFor(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export_rx-data.txt"));
    qsizetype written = 0;
    for (auto _ : state) {
        if (const auto error = quillon::exportToFile(path, c.snapshot(), settings)) {
            state.SkipWithError(error->toStdString().c_str());
            break;
        }
        written = QFileInfo(path).size();
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * written);
    state.counters["file_bytes_per_line"] = static_cast<double>(written) / c.size();
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rendering alone, piece by piece as the export does it, to tell its
// share of BM_Export.
void BM_ExportRenderOnly(benchmark::State& state) {
    const RespCollection& c = millionLines();
    const ViewSettings settings = settingsFor(static_cast<int>(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        size = 0;
        quillon::renderExportPieces(c.snapshot(), settings, [&size](QByteArrayView piece) {
            benchmark::DoNotOptimize(piece.data());
            size += piece.size();
            return true;
        });
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ExportRenderOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 1 of `synced`: flushed to the disk as the atomic write does before its
// rename, so the ratio shows what the atomicity itself costs.
void baselineWrite(benchmark::State& state, bool synced) {
    const RespCollection& c = millionLines();
    const qsizetype size =
        quillon::renderExport(c, settingsFor(static_cast<int>(state.range(0)))).size();
    const QByteArray content(size, 'x');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.txt"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size()) {
            state.SkipWithError("write failed");
            break;
        }
        if (synced) {
            ::fdatasync(file.handle());
        }
        file.close();
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * size);
}
void BM_BaselineWrite(benchmark::State& state) {
    baselineWrite(state, false);
}
BENCHMARK(BM_BaselineWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineWriteSynced(benchmark::State& state) {
    baselineWrite(state, true);
}
BENCHMARK(BM_BaselineWriteSynced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

QCoro::Task<> exportOnce(quillon::ResponseDataNotifier* response, QString path, bool* ok,
                         QEventLoop* loop) {
    *ok = co_await response->exportToTxt(path, {}, /*showSnackBar=*/false);
    loop->quit();
}

// The program's export of ten million lines started from the event loop,
// while a 1 ms timer probes the loop: how late its ticks come (p50, p99 and
// the worst, in milliseconds). The goal is a p99 under 50 ms.
void BM_ExportLoopLatency(benchmark::State& state) {
    constexpr int kLoopLines = 10'000'000;
    auto documents = std::make_shared<quillon::bench::TempDocuments>();
    quillon::Platform platform;
    platform.documents = documents;
    quillon::Registry registry(platform);
    auto* response = registry.read(quillon::responseDataProvider);
    addTagReads(response->fullCollection(), kLoopLines);
    const QString path = documents->path() + QStringLiteral("/latency_rx-data.txt");

    std::vector<double> lateMs;
    qint64 written = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer clock;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        qint64 last = -1;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) {
                lateMs.push_back(std::max<double>(0.0, (now - last) / 1e6 - 1.0));
            }
            last = now;
        });
        bool ok = false;
        QCoro::Task<> running;
        QTimer::singleShot(20, [&] { running = exportOnce(response, path, &ok, &loop); });
        clock.start();
        probe.start();
        loop.exec();
        probe.stop();
        if (!ok) {
            state.SkipWithError("export failed");
            break;
        }
        written = QFileInfo(path).size();
    }
    std::sort(lateMs.begin(), lateMs.end());
    const auto at = [&](double q) {
        return lateMs.empty() ? 0.0 : lateMs[std::size_t(q * double(lateMs.size() - 1))];
    };
    state.counters["late_p50_ms"] = at(0.50);
    state.counters["late_p99_ms"] = at(0.99);
    state.counters["late_max_ms"] = lateMs.empty() ? 0.0 : lateMs.back();
    state.counters["probe_ticks"] = double(lateMs.size());
    state.SetItemsProcessed(state.iterations() * kLoopLines);
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_ExportLoopLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
