// The program at a reader's real rate: a loopback peer sends 288 lines of 40
// bytes a second, one write per line, for 10 s, to the whole window on the
// offscreen platform (1280 x 780) with the traffic view following. The figure
// is the CPU time of the whole process over the feed less the peer's thread,
// against a plain text edit fed the same way in the same run. Run with --benchmark_repetitions=3
// for medians.
#include "app/quillon_app.h"
#include "core/registry.h"
#include "model/connection_settings.h"
#include "pages/response_pane/response_window.h"
#include "pages/response_pane/terminal_window.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/terminal_model.h"
#include "provider/view_settings_notifier.h"
#include "support/loopback_link.h"
#include "support/loopback_peer.h"
#include "support/temp_documents.h"
#include "support/terminal_screen.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace quillon;

constexpr int kLinesPerSecond = 288;
constexpr int kSeconds = 10;
constexpr int kLineBytes = 40;
constexpr int kLines = kLinesPerSecond * kSeconds;
constexpr qint64 kBytes = qint64(kLines) * kLineBytes;
const QSize kWindowSize(1280, 780);

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QByteArray lineBytes(int i) {
    QByteArray line = "tag " + QByteArray::number(i).rightJustified(8, '0') + " rssi -";
    line += QByteArray::number(40 + i % 30);
    line = line.leftJustified(kLineBytes - 2, ' ');
    return line + "\r\n";
}

double threadCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The reader: a loopback server on a thread of its own that, once started,
// writes one line to its one client at each tick of a steady clock, so the
// rate holds however long the receiver takes. It writes straight from the
// thread that keeps the time, and its own CPU is left out of the figure (a
// device is not part of the program), the same for the program and the
// baseline.
class TrickleDevice {
public:
    TrickleDevice() {
        _listen = bench::listenOnLoopback(_port);
        _thread = std::thread([this] { run(); });
    }
    ~TrickleDevice() {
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

    void start() {
        {
            std::lock_guard lock(_mutex);
            _sent = false;
            _started = true;
        }
        _wake.notify_all();
    }
    // The last line of the trickle was written.
    bool sent() const { return _sent; }
    // The CPU time this thread spent writing the last trickle.
    double cpuSeconds() const { return _cpu; }

private:
    void run() {
        const int client = ::accept(_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stop || _started; });
                if (_stop) {
                    break;
                }
                _started = false;
            }
            const double before = threadCpuSeconds();
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < kLines && !stopping(); ++i) {
                std::this_thread::sleep_until(
                    begin + std::chrono::microseconds(qint64(i) * 1'000'000 / kLinesPerSecond));
                const QByteArray line = lineBytes(i);
                for (qsizetype done = 0; done < line.size();) {
                    const ssize_t n = ::send(client, line.constData() + done,
                                             size_t(line.size() - done), MSG_NOSIGNAL);
                    if (n <= 0) {
                        break;
                    }
                    done += n;
                }
            }
            _cpu = threadCpuSeconds() - before;
            _sent = true;
        }
        ::close(client);
    }
    bool stopping() {
        std::lock_guard lock(_mutex);
        return _stop;
    }

    int _listen = -1;
    quint16 _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    bool _started = false;
    std::atomic<double> _cpu{0};
    std::atomic<bool> _sent{false};
};

// Waits in the event loop, blocked between events, so that waiting itself
// costs no CPU: the condition is looked at on a slow timer only, never per
// wake-up, so a costly look (the terminal's screen) stays out of the figure.
template <class Done>
void spinUntil(Done done) {
    bool met = done();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { met = met || done(); });
    poll.start(20);
    while (!met) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void spinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= ms; });
}

enum class Shown { lines, chat, terminal };

// The whole program's window on a registry of its own, connected to the peer.
void viewTrickle(benchmark::State& state, Shown shown) {
    Platform platform;
    platform.documents = std::make_shared<bench::TempDocuments>();
    auto registry = std::make_unique<Registry>(platform);
    registry->read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
    registry->read(commSettingProvider)->terminalEmulation(shown == Shown::terminal);
    registry->read(viewSettingProvider)->chatStyle(shown == Shown::chat);
    auto app = std::make_unique<QuillonApp>(*registry, platform.documents->path());
    app->resize(kWindowSize);
    app->show();
    spinFor(300);  // the first frame and its deferred work

    TrickleDevice device;
    DeviceConnector* connector = registry->read(connectionProvider);
    if (!bench::connectToLoopback(*connector, device.port())) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    spinFor(100);

    const QString lastLine = QString::fromLatin1(lineBytes(kLines - 1).trimmed());
    const auto terminalShowsLastLine = [&] { return bench::terminalShows(*registry, lastLine); };
    double cpu = 0;
    for (auto _ : state) {
        const qint64 target = connector->rxCount() + kBytes;
        const double before = processCpuSeconds();
        device.start();
        spinUntil([&] {
            // The screen is read only once everything was sent.
            return shown == Shown::terminal ? device.sent() && terminalShowsLastLine()
                                            : device.sent() && connector->rxCount() >= target;
        });
        spinFor(100);  // the last lines painted
        cpu = processCpuSeconds() - before - device.cpuSeconds();
        state.SetIterationTime(cpu);
    }
    bool following = false;
    if (shown == Shown::terminal) {
        auto* terminal = app->findChild<TerminalWindow*>();
        following = terminal && terminal->isVisible() && terminal->isFollowing();
    } else {
        auto* window = app->findChild<ResponseWindow*>();
        following = window && window->isVisible() && !window->jumpButton()->isVisible();
    }
    if (!following) {
        state.SkipWithError("the view was not shown following the newest line");
    }
    state.counters["cpu_s"] = cpu;
    state.counters["device_cpu_s"] = device.cpuSeconds();
    QCoro::waitFor(connector->disconnect());
    app.reset();
    registry.reset();
}

void BM_ViewTrickleLines(benchmark::State& state) {
    viewTrickle(state, Shown::lines);
}
BENCHMARK(BM_ViewTrickleLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ViewTrickleChat(benchmark::State& state) {
    viewTrickle(state, Shown::chat);
}
BENCHMARK(BM_ViewTrickleChat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ViewTrickleTerminal(benchmark::State& state) {
    viewTrickle(state, Shown::terminal);
}
BENCHMARK(BM_ViewTrickleTerminal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A plain serial terminal's way: a text edit of at most 1000 blocks, the
// socket's lines gathered and appended one by one every 40 ms.
void BM_BaselinePlainTextTrickle(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setMaximumBlockCount(1000);
    edit.resize(kWindowSize);
    edit.show();
    spinFor(100);

    TrickleDevice device;
    QTcpSocket socket;
    qint64 received = 0;
    QByteArray partial;
    QStringList pending;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = socket.readAll();
        received += bytes.size();
        partial += bytes;
        qsizetype from = 0;
        for (qsizetype at = partial.indexOf('\n'); at >= 0; at = partial.indexOf('\n', from)) {
            pending.append(QString::fromLatin1(partial.mid(from, at - from)).trimmed());
            from = at + 1;
        }
        partial.remove(0, from);
    });
    QTimer batch;
    batch.setInterval(40);
    QObject::connect(&batch, &QTimer::timeout, [&] {
        for (const QString& line : std::as_const(pending)) {
            edit.appendPlainText(line);
        }
        pending.clear();
    });
    batch.start();
    socket.connectToHost(QStringLiteral("127.0.0.1"), device.port());
    spinUntil([&] {
        return socket.state() == QAbstractSocket::ConnectedState ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    if (socket.state() != QAbstractSocket::ConnectedState) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const qint64 target = received + kBytes;
        const double before = processCpuSeconds();
        device.start();
        spinUntil([&] { return device.sent() && received >= target; });
        spinFor(100);
        cpu = processCpuSeconds() - before - device.cpuSeconds();
        state.SetIterationTime(cpu);
    }
    state.counters["cpu_s"] = cpu;
    state.counters["device_cpu_s"] = device.cpuSeconds();
    socket.abort();
}
BENCHMARK(BM_BaselinePlainTextTrickle)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    installThemeStyle();
    registerEuclidFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
