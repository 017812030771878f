// Receive path: chunks in, lines recorded, against a plain memchr line split.

#include "core/registry.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "support/temp_documents.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using namespace quillon;

// Not a multiple of the 40-byte line, so chunks cut lines apart: the first holds 102 whole lines
// (4,080 bytes) and 16 bytes of the next.
constexpr qsizetype kChunk = 4 * 1024;
constexpr qsizetype kLineBytes = 40;  // including "\r\n"
constexpr qsizetype kLines = 100'000;
constexpr qsizetype kLongLine = 64 * 1024 * 1024;

// A registry with the receive line ending set, the way the program has it.
struct ReceiveRig {
    // The line ending is set before the response notifier is read and before feed() can deliver a
    // byte.
    explicit ReceiveRig(LineEnding ending) {
        Platform platform;
        platform.documents = std::make_shared<bench::TempDocuments>();
        registry = std::make_unique<Registry>(platform);
        registry->read(commSettingProvider)->rxLineEnding(ending);
        response = registry->read(responseDataProvider);
        registry->read(connectionProvider);
    }
    // Hands the bytes over in order, in direct calls. std::min shortens the last chunk, since
    // sliced() must stay inside the view: 4,000,000 bytes give 976 full chunks and one of 2,304.
    // Empty input makes no call.
    void feed(QByteArrayView bytes) const {
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            response->handleData(
                QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at)));
        }
    }
    std::unique_ptr<Registry> registry;
    ResponseDataNotifier* response = nullptr;
};

QByteArray makeLines(qsizetype count, qsizetype lineBytes) {
    QByteArray out;
    out.reserve(count * lineBytes);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray line(lineBytes - 2, char('A' + i % 26));
        out += line;
        out += "\r\n";
    }
    return out;
}

// The views point into `bytes`, which must outlive them. Lines are appended to `out` without
// clearing it, and a tail without '\n' is left out.
void splitLines(std::string_view bytes, std::vector<std::string_view>& out) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lf) {
            break;
        }
        // The test lf > p comes first so that lf[-1] never reads before the current line. "ab\r\n"
        // and "ab\n" both give "ab", and "\r\n" gives an empty view.
        const char* stop = (lf > p && lf[-1] == '\r') ? lf - 1 : lf;
        out.emplace_back(p, std::size_t(stop - p));
        p = lf + 1;
    }
}

// Bytes per recorded line: one million 40-byte lines (payload 40, plus
// "\r\n" on the wire) through the receive path into a fresh collection. The
// collection maps its large blocks itself, which malloc statistics miss, so
// both are counted: the heap grown through malloc and the collection's own
// account of what it holds.
struct LineMemory {
    // A value of -1 in the report means that the line count was wrong and nothing was measured.
    double mallocBytes = -1;
    double collectionBytes = -1;
};

LineMemory measureBytesPerLine() {
    constexpr qsizetype kCount = 1'000'000;
    const QByteArray data = makeLines(kCount, 42);
    ReceiveRig rig(LineEnding::crlf);
    // Adds the bytes in use inside malloc's arenas to those in blocks it mapped separately, so
    // large allocations count too.
    const auto heap = [] {
        const auto m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    // Taken after the input and the rig exist, so the 42 MB of input do not count towards the
    // lines.
    const std::size_t before = heap();
    rig.feed(data);
    const std::size_t after = heap();
    const RespCollection& lines = rig.response->fullCollection();
    if (lines.size() != kCount) {
        return {};
    }
    return {double(after - before) / double(kCount), double(lines.memoryUsage()) / double(kCount)};
}

void BM_ReceiveLines(benchmark::State& state) {
    // A function-local static is set up once, so the million-line measurement is not repeated when
    // the library calls this function again to settle the iteration count.
    static const LineMemory perLine = measureBytesPerLine();
    const QByteArray data = makeLines(kLines, kLineBytes);
    ReceiveRig rig(LineEnding::crlf);
    for (auto _ : state) {
        rig.feed(data);
        state.PauseTiming();
        if (rig.response->fullCollection().size() != kLines) {
            state.SkipWithError("wrong line count");
        }
        // The rig serves all passes, so each must start empty; otherwise the second would end with
        // 200,000 lines and fail the check. Checking and clearing stay outside the timed part.
        rig.response->fullCollection().clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["malloc_bytes_per_line"] = perLine.mallocBytes;
    state.counters["collection_bytes_per_line"] = perLine.collectionBytes;
}
BENCHMARK(BM_ReceiveLines)->Unit(benchmark::kMillisecond);

// The baseline: a plain memchr split of `data` into views, `lines` per pass.
void runSplitBaseline(benchmark::State& state, const QByteArray& data, qint64 lines) {
    std::vector<std::string_view> views;
    for (auto _ : state) {
        // clear() keeps the vector's capacity, so later passes do not pay for growing it again.
        views.clear();
        splitLines(std::string_view(data.constData(), std::size_t(data.size())), views);
        benchmark::DoNotOptimize(views.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_BaselineSplitLines(benchmark::State& state) {
    runSplitBaseline(state, makeLines(kLines, kLineBytes), kLines);
}
BENCHMARK(BM_BaselineSplitLines)->Unit(benchmark::kMillisecond);

QByteArray makeLongLine() {
    QByteArray data(kLongLine, 'x');
    data += "\r\n";
    return data;
}

void BM_ReceiveLongLine(benchmark::State& state) {
    const QByteArray data = makeLongLine();
    ReceiveRig rig(LineEnding::crlf);
    for (auto _ : state) {
        // The text fills exactly 16,384 chunks with no line end in them. The last two bytes,
        // "\r\n", then come in a call of their own and complete the single line.
        rig.feed(QByteArrayView(data).first(kLongLine));
        rig.response->handleData(QByteArrayView(data).sliced(kLongLine));
        state.PauseTiming();
        if (rig.response->fullCollection().size() != 1) {
            state.SkipWithError("wrong line count");
        }
        rig.response->fullCollection().clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveLongLine)->Unit(benchmark::kMillisecond);

void BM_BaselineSplitLongLine(benchmark::State& state) {
    runSplitBaseline(state, makeLongLine(), 1);
}
BENCHMARK(BM_BaselineSplitLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() removes the flags it knows from argv; whatever is left, such as a mistyped
    // flag, ends the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
