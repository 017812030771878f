// A TCP peer on loopback streams 40-byte lines ending in "\r\n"; measured is
// how fast they reach the response collection through DeviceConnector, against
// a bare QTcpSocket reading the same stream in the same run.
#include "core/registry.h"
#include "model/connection_settings.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"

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

constexpr int kLineBytes = 40;
constexpr int kLinesPerBlock = (4 << 20) / kLineBytes;

QByteArray makeBlock() {
    QByteArray block;
    block.reserve(kLinesPerBlock * kLineBytes);
    for (int i = 0; i < kLinesPerBlock; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(10, '0') + ' ';
        line += QByteArray(kLineBytes - 2 - line.size(), 'x');
        block += line + "\r\n";
    }
    return block;
}

// The device: a loopback server on a helper thread that writes the block to
// its one client as often as asked.
class StreamingPeer {
public:
    explicit StreamingPeer(QByteArray block) : _block(std::move(block)) {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listen, 1);
        socklen_t length = sizeof address;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { run(); });
    }
    ~StreamingPeer() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        ::shutdown(_listen, SHUT_RDWR);
        _thread.join();
        ::close(_listen);
    }
    quint16 port() const { return _port; }
    void sendBlock() {
        {
            std::lock_guard lock(_mutex);
            ++_pending;
        }
        _wake.notify_all();
    }

private:
    void run() {
        const int client = ::accept(_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        for (;;) {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stop || _pending > 0; });
            if (_stop) {
                break;
            }
            --_pending;
            lock.unlock();
            for (qsizetype done = 0; done < _block.size();) {
                const ssize_t n = ::send(client, _block.constData() + done,
                                         size_t(_block.size() - done), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                done += n;
            }
        }
        ::close(client);
    }

    QByteArray _block;
    int _listen = -1;
    quint16 _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    int _pending = 0;
    bool _stop = false;
};

class TempDocuments : public DocumentsFolder {
public:
    QString path() const override { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

template <class Done>
void spinUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void BM_ReceiveThroughConnector(benchmark::State& state) {
    const QByteArray block = makeBlock();
    StreamingPeer peer(block);
    Platform platform;
    platform.documents = std::make_shared<TempDocuments>();
    Registry registry(platform);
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
        expected += block.size();
        peer.sendBlock();
        spinUntil([&] { return connector->rxCount() >= expected; });
        state.PauseTiming();
        const RespCollection& lines = responses->fullCollection();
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
    StreamingPeer peer(block);
    QTcpSocket socket;
    qint64 received = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll().size(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    spinUntil([&] {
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
        peer.sendBlock();
        spinUntil([&] { return received >= expected; });
    }
    state.SetBytesProcessed(state.iterations() * block.size());
    state.SetItemsProcessed(state.iterations() * kLinesPerBlock);
    socket.abort();
}
BENCHMARK(BM_BaselineSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
