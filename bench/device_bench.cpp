// A TCP peer on loopback streams 40-byte lines ending in "\r\n"; measured is
// how fast they reach the response collection through DeviceConnector, against
// a bare QTcpSocket reading the same stream in the same run.
#include "core/registry.h"
#include "model/connection_settings.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "support/temp_documents.h"
#include "support/loopback_peer.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace quillon;

// Both benchmarks follow one pattern: build a block of numbered lines, connect to a loopback peer,
// then in each round have the peer send the block and run the Qt event loop until a running byte
// count reaches the expected total. The connector run also checks how many lines were collected
// and empties the collection between rounds, outside the timing. The socket run only counts bytes,
// so it gives the cost of the transport without line splitting or storage.
constexpr int kLineBytes = 40;
// Integer division drops the remainder: 4194304 / 40 gives 104857 lines, so a block is 4194280
// bytes, slightly under 4 MiB.
constexpr int kLinesPerBlock = (4 << 20) / kLineBytes;

QByteArray makeBlock() {
    QByteArray block;
    block.reserve(kLinesPerBlock * kLineBytes);
    for (int i = 0; i < kLinesPerBlock; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(10, '0') + ' ';
        // Ten digits and a space make 11 bytes, so 40 - 2 - 11 = 27 fillers leave room for the two
        // line-ending bytes.
        line += QByteArray(kLineBytes - 2 - line.size(), 'x');
        block += line + "\r\n";
    }
    return block;
}

template <class Done>
void spinUntil(Done done) {
    while (!done()) {
        // Received data is delivered by the event loop on this thread, so the condition can only
        // come true if events are processed between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void BM_ReceiveThroughConnector(benchmark::State& state) {
    const QByteArray block = makeBlock();
    bench::LoopbackPeer peer;
    Platform platform;
    platform.documents = std::make_shared<bench::TempDocuments>();
    Registry registry(platform);
    // This must match the "\r\n" that makeBlock writes, since the line count is checked after each
    // round.
    registry.read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
    registry.read(commSettingProvider)->terminalEmulation(false);
    DeviceConnector* connector = registry.read(connectionProvider);
    ResponseDataNotifier* responses = registry.read(responseDataProvider);
    auto settings = std::make_shared<ConnectionSettings>();
    settings->ipAddr = QStringLiteral("127.0.0.1");
    settings->ipPort = peer.port();
    QCoro::waitFor(connector->setConnectionSettings(settings, false));
    QCoro::waitFor(connector->connect());
    if (connector->connectionState() != DeviceConnectionState::connected) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    qint64 expected = 0;
    double bytesPerLine = 0;
    for (auto _ : state) {
        // The target grows by a block per round because rxCount() is compared as a running total,
        // while the collection is emptied each time.
        expected += block.size();
        peer.send(block);
        spinUntil([&] { return connector->rxCount() >= expected; });
        state.PauseTiming();
        const RespCollection& lines = responses->fullCollection();
        // The lower bound of 1 avoids dividing by zero when nothing was collected.
        bytesPerLine = double(lines.memoryUsage()) / double(std::max<qsizetype>(1, lines.size()));
        if (lines.size() != kLinesPerBlock) {
            state.SkipWithError("lines were lost");
        }
        responses->fullCollection().clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * block.size());
    state.SetItemsProcessed(state.iterations() * kLinesPerBlock);
    state.counters["collection_bytes_per_line"] = bytesPerLine;
    QCoro::waitFor(connector->disconnect());
}
BENCHMARK(BM_ReceiveThroughConnector)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineSocketRead(benchmark::State& state) {
    const QByteArray block = makeBlock();
    bench::LoopbackPeer peer;
    QTcpSocket socket;
    qint64 received = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll().size(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    spinUntil([&] {
        // A failed attempt also ends the wait, so it can be reported below instead of spinning on.
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    if (socket.state() != QAbstractSocket::ConnectedState) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    qint64 expected = 0;
    for (auto _ : state) {
        expected += block.size();
        peer.send(block);
        spinUntil([&] { return received >= expected; });
    }
    state.SetBytesProcessed(state.iterations() * block.size());
    state.SetItemsProcessed(state.iterations() * kLinesPerBlock);
    socket.abort();
}
// Wall-clock time is used because waiting for the peer's data need not show up as processor time
// of this thread.
BENCHMARK(BM_BaselineSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The application object has to exist before the benchmarks run, as they depend on its event
    // loop for socket signals.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
