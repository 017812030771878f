// Export of a million recorded lines (render and atomic write) against
// writing the same number of bytes to a file in one go.
#include "model/resp_collection.h"
#include "provider/response_export.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

#include <unistd.h>

namespace {

using quillon::LineEnding;
using quillon::RespCollection;
using quillon::ViewSettings;

constexpr int kLines = 1'000'000;

const RespCollection& millionLines() {
    static const RespCollection* collection = [] {
        auto* c = new RespCollection;
        std::mt19937 rng(42);
        static const char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < kLines; ++i) {
            QByteArray line = "EPC:";
            for (int k = 0; k < 20; ++k) {
                line.append(hex[rng() % 16]);
            }
            line.append(" RSSI:-61 ANT:1 OK ");
            line.resize(40, ' ');
            // One command among every hundred lines.
            c->addLineBytes(line, LineEnding::cr, i % 100 == 0);
        }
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
        const QByteArray content = quillon::renderExport(c, settings);
        if (const auto error = quillon::writeExport(path, content)) {
            state.SkipWithError(error->toStdString().c_str());
            break;
        }
        written = content.size();
    }
    state.SetItemsProcessed(state.iterations() * c.size());
    state.SetBytesProcessed(state.iterations() * written);
    state.counters["file_bytes_per_line"] = static_cast<double>(written) / c.size();
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rendering alone, to tell its share of BM_Export.
void BM_ExportRenderOnly(benchmark::State& state) {
    const RespCollection& c = millionLines();
    const ViewSettings settings = settingsFor(static_cast<int>(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray content = quillon::renderExport(c, settings);
        size = content.size();
        benchmark::DoNotOptimize(content.constData());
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

}  // namespace

BENCHMARK_MAIN();
