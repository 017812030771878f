// The serial receive path at full speed: a device on the pseudo-terminal rig
// streams 16 MB of 40-byte lines through the real libserialport, the read
// worker and the receive path into the collection (held in memory, and in
// BM_PtyIngestStored in a line store on disk, as the program keeps its lines),
// with the main page shown and the line view following; against a bare loop
// reading the same port in 64 KiB reads and splitting lines with memchr, in
// the same run.
// Run through the rig (as root):
//   tests/support/serial_rig_launch.sh <build>/tests/libquillon_serial_rig_preload.so
//       <build>/bench/pty_bench
#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "device/comm/serial_interface.h"
#include "model/connection_settings.h"
#include "model/line_store_home.h"
#include "pages/main_page.h"
#include "pages/response_pane/response_line_view.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/terminal_model.h"
#include "provider/view_settings_notifier.h"
#include "support/serial_rig.h"
#include "support/temp_documents.h"
#include "support/terminal_screen.h"
#include "widgets/orvanta_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace quillon;

constexpr int kLineBytes = 40;
constexpr qsizetype kStreamBytes = 16 << 20;

QByteArray makeStream() {
    constexpr int lines = int(kStreamBytes / kLineBytes);
    QByteArray stream;
    stream.reserve(qsizetype(lines) * kLineBytes);
    for (int i = 0; i < lines; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(10, '0') + ' ';
        line += QByteArray(kLineBytes - 2 - line.size(), 'x');
        stream += line + "\r\n";
    }
    return stream;
}

bool rigMissing(benchmark::State& state) {
    if (const QString reason = test::SerialRig::unavailableReason(); !reason.isEmpty()) {
        state.SkipWithError(reason.toStdString().c_str());
        return true;
    }
    return false;
}

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of this process's live threads by name, from /proc/self/task;
// threads of one name are summed.
std::map<std::string, double> threadCpu() {
    std::map<std::string, double> byName;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(id) + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray stat = file.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13) {
            continue;
        }
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        QByteArray name = stat.mid(open + 1, close - open - 1).replace(' ', '_');
        byName[name.toStdString()] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return byName;
}

// The device: sends the stream once on a thread of its own, as fast as the
// port takes it. cpuSeconds() is its thread's CPU time, once joined.
class StreamingDevice {
public:
    StreamingDevice(test::SerialRig& rig, const QByteArray& stream)
        : _thread([&rig, &stream, this] {
              for (qsizetype done = 0; done < stream.size();) {
                  const qsizetype n = rig.writeSome(QByteArrayView(stream).sliced(done));
                  if (n < 0) {
                      break;
                  }
                  done += n;
                  if (n == 0) {
                      rig.waitWritable(10);
                  }
              }
              _cpu = ::cpuSeconds(RUSAGE_THREAD);
              _done = true;
          }) {}
    ~StreamingDevice() { join(); }
    void join() {
        if (_thread.joinable()) {
            _thread.join();
        }
    }
    bool done() const { return _done; }
    double cpuSeconds() const { return _cpu; }

private:
    std::atomic<bool> _done{false};
    double _cpu = 0;
    std::thread _thread;
};

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// Runs the event loop as the program does, sleeping between events, so the
// CPU time measured is the program's, not a polling loop's.
template <class Done>
void spinUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Connects the program's link to the rig's port at 115200 baud; true once it is up.
bool connectToRig(DeviceConnector& connector, const test::SerialRig& rig) {
    auto settings = std::make_shared<ConnectionSettings>();
    settings->connType = ConnectionType::serial;
    settings->serialPort = rig.portName();
    settings->baudrate = 115200;
    QCoro::waitFor(connector.setConnectionSettings(settings, false));
    QCoro::waitFor(connector.connect());
    return connector.connectionState() == DeviceConnectionState::connected;
}

void BM_BaselinePtyRead(benchmark::State& state) {
    if (rigMissing(state)) {
        return;
    }
    test::SerialRig rig;
    const QByteArray stream = makeStream();
    const int fd =
        ::open(rig.portName().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    termios line{};
    if (fd < 0 || ::tcgetattr(fd, &line) != 0) {
        state.SkipWithError("cannot open the rig's port");
        return;
    }
    ::cfmakeraw(&line);
    ::tcsetattr(fd, TCSANOW, &line);
    std::vector<char> buffer(64 << 10);
    std::vector<std::string_view> lines;
    std::string pending;
    qint64 lineCount = 0;
    for (auto _ : state) {
        StreamingDevice device(rig, stream);
        qsizetype received = 0;
        while (received < stream.size()) {
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 100);
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) {
                continue;
            }
            received += n;
            // Split into views; a line cut by the read joins the next one.
            lines.clear();
            const char* p = buffer.data();
            const char* end = p + n;
            while (p < end) {
                const void* hit = std::memchr(p, '\n', std::size_t(end - p));
                if (!hit) {
                    pending.append(p, std::size_t(end - p));
                    break;
                }
                const char* eol = static_cast<const char*>(hit);
                if (!pending.empty()) {
                    pending.append(p, std::size_t(eol - p));
                    lines.emplace_back(pending);
                    pending.clear();
                } else {
                    lines.emplace_back(p, std::size_t(eol - p));
                }
                p = eol + 1;
            }
            lineCount += qint64(lines.size());
            benchmark::DoNotOptimize(lines.data());
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(lineCount);
}
BENCHMARK(BM_BaselinePtyRead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);

// The store folder of one run beneath the working folder (the build's disk,
// not a memory file system), opened as the program opens its own at start-up.
struct StoreFolder {
    StoreFolder() : cache(QDir::currentPath() + QStringLiteral("/pty-bench-store-XXXXXX")) {
        opened = !openLineStoreHome(cache.path()).folder.isEmpty();
    }
    ~StoreFolder() { closeLineStoreHome(); }
    QTemporaryDir cache;
    bool opened = false;
};

// The whole program takes the stream; with `stored`, its lines go to a line
// store on disk as in the program proper, otherwise (no store opened, as
// in every test that does not open one) they stay in memory. Counters split
// the process's CPU per MB: the GUI thread, the rig's device thread (not part
// of the program), the rest (the read worker and the store's writer) and the
// program's whole share (all but the device).
void runPtyIngest(benchmark::State& state, bool stored) {
    if (rigMissing(state)) {
        return;
    }
    std::optional<StoreFolder> store;
    if (stored) {
        store.emplace();
        if (!store->opened) {
            state.SkipWithError("cannot open a line store");
            return;
        }
    }
    test::SerialRig rig;
    const QByteArray stream = makeStream();
    Platform platform;
    platform.documents = std::make_shared<bench::TempDocuments>();
    auto registry = std::make_unique<Registry>(platform);
    auto* page = new MainPage(*registry);
    auto frame = std::make_unique<OrvantaApp>(
        *registry, QStringLiteral("Quillon 2"), page,
        QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
        getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
    frame->resize(1280, 780);
    frame->show();
    registry->read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
    registry->read(viewSettingProvider)->chatStyle(false);
    ResponseDataNotifier* data = registry->read(responseDataProvider);
    DeviceConnector* connector = registry->read(connectionProvider);
    if (!connectToRig(*connector, rig)) {
        state.SkipWithError("cannot connect to the rig's port");
        return;
    }
    auto* view = page->findChild<ResponseLineView*>();
    if (!view) {
        state.SkipWithError("no line view on the main page");
        return;
    }
    spinUntil([&] { return view->isVisible(); });
    auto* serial = dynamic_cast<SerialInterface*>(connector->commInterface().get());
    const SerialInterface::ReceiveCounts countsBefore =
        serial ? serial->receiveCounts() : SerialInterface::ReceiveCounts{};
    PaintCounter paints(view->viewport());
    QElapsedTimer clock;
    clock.start();
    bool following = true;
    bool onDisk = true;
    double processCpu = 0;
    double guiCpu = 0;
    double deviceCpu = 0;
    for (auto _ : state) {
        const qint64 target = connector->rxCount() + stream.size();
        const double processBefore = cpuSeconds(RUSAGE_SELF);
        const double guiBefore = cpuSeconds(RUSAGE_THREAD);
        {
            StreamingDevice device(rig, stream);
            spinUntil([&] { return connector->rxCount() >= target; });
            device.join();
            deviceCpu += device.cpuSeconds();
        }
        processCpu += cpuSeconds(RUSAGE_SELF) - processBefore;
        guiCpu += cpuSeconds(RUSAGE_THREAD) - guiBefore;
        state.PauseTiming();
        QCoreApplication::processEvents();
        following =
            following && view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum();
        if (stored) {
            onDisk = onDisk && data->fullCollection().linesHeldInMemory() == 0;
        }
        data->clearResponseWindow();  // each round starts from an empty collection
        state.ResumeTiming();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!following) {
        state.SkipWithError("the line view stopped following the newest line");
    }
    if (!onDisk) {
        state.SkipWithError("the lines were held in memory, not in the store");
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(state.iterations() * (stream.size() / kLineBytes));
    state.counters["paints_per_s"] = paints.paints / seconds;
    const double mb = double(state.iterations()) * double(stream.size()) / double(1 << 20);
    state.counters["cpu_ms_per_mb"] = processCpu * 1e3 / mb;
    state.counters["gui_ms_per_mb"] = guiCpu * 1e3 / mb;
    state.counters["device_ms_per_mb"] = deviceCpu * 1e3 / mb;
    state.counters["rest_ms_per_mb"] = (processCpu - guiCpu - deviceCpu) * 1e3 / mb;
    // The program's own share: the process less the device's thread.
    state.counters["program_ms_per_mb"] = (processCpu - deviceCpu) * 1e3 / mb;
    if (serial) {
        const SerialInterface::ReceiveCounts counts = serial->receiveCounts();
        const double handOvers = double(counts.handOvers - countsBefore.handOvers);
        state.counters["reads_per_hand_over"] =
            double(counts.reads - countsBefore.reads) / std::max(1.0, handOvers);
        state.counters["kb_per_read"] = double(counts.bytes - countsBefore.bytes) / 1024.0 /
                                        std::max(1.0, double(counts.reads - countsBefore.reads));
    }
    QCoro::waitFor(connector->disconnect());
    frame.reset();
    registry.reset();
}

void BM_PtyIngest(benchmark::State& state) {
    runPtyIngest(state, false);
}
BENCHMARK(BM_PtyIngest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);

// The same with the lines kept in a line store in a temporary cache folder.
void BM_PtyIngestStored(benchmark::State& state) {
    runPtyIngest(state, true);
}
BENCHMARK(BM_PtyIngestStored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);

// The whole program at a reader's real rate on the serial port: the device
// sends 288 lines of 40 bytes a second, one write each, for range(1) seconds,
// to the window (1280 x 780, offscreen) with the view range(0) shows
// following (0 lines, 1 chat, 2 terminal). The figure is the CPU time of the
// whole process over the feed, less the device's own thread (a device is not
// part of the program); trickle_bench holds the plain text edit it is
// compared with.
constexpr int kTrickleLinesPerSecond = 288;

QByteArray trickleLine(int i) {
    QByteArray line = "tag " + QByteArray::number(i).rightJustified(8, '0') + " rssi -";
    line += QByteArray::number(40 + i % 30);
    line = line.leftJustified(kLineBytes - 2, ' ');
    return line + "\r\n";
}

// Waits blocked between events; the condition is looked at on a slow timer
// only, so that looking costs nothing per received chunk.
template <class Done>
void waitTicks(Done done) {
    bool met = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { met = met || done(); });
    poll.start(20);
    while (!met) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void waitMs(int ms) {
    QElapsedTimer clock;
    clock.start();
    waitTicks([&] { return clock.elapsed() >= ms; });
}

void BM_PtyTrickle(benchmark::State& state) {
    if (rigMissing(state)) {
        return;
    }
    const int shown = int(state.range(0));
    const int lines = kTrickleLinesPerSecond * int(state.range(1));
    test::SerialRig rig;
    Platform platform;
    platform.documents = std::make_shared<bench::TempDocuments>();
    auto registry = std::make_unique<Registry>(platform);
    registry->read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
    registry->read(commSettingProvider)->terminalEmulation(shown == 2);
    registry->read(viewSettingProvider)->chatStyle(shown == 1);
    auto app = std::make_unique<QuillonApp>(*registry, platform.documents->path());
    app->resize(1280, 780);
    app->show();
    waitMs(300);  // the first frame and its deferred work
    DeviceConnector* connector = registry->read(connectionProvider);
    if (!connectToRig(*connector, rig)) {
        state.SkipWithError("cannot connect to the rig's port");
        return;
    }
    waitMs(100);
    const QString lastLine = QString::fromLatin1(trickleLine(lines - 1).trimmed());
    const auto showsLastLine = [&] { return bench::terminalShows(*registry, lastLine); };
    double cpu = 0;
    for (auto _ : state) {
        const qint64 target = connector->rxCount() + qint64(lines) * kLineBytes;
        std::atomic<bool> sent{false};
        double deviceCpu = 0;
        const auto threadsBefore = threadCpu();
        const double before = cpuSeconds(RUSAGE_SELF);
        std::thread device([&] {
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < lines; ++i) {
                std::this_thread::sleep_until(
                    begin +
                    std::chrono::microseconds(qint64(i) * 1'000'000 / kTrickleLinesPerSecond));
                if (!rig.write(trickleLine(i))) {
                    break;
                }
            }
            deviceCpu = cpuSeconds(RUSAGE_THREAD);
            sent = true;
        });
        waitTicks([&] {
            return sent && (shown == 2 ? showsLastLine() : connector->rxCount() >= target);
        });
        device.join();
        waitMs(100);  // the last lines painted
        cpu = cpuSeconds(RUSAGE_SELF) - before - deviceCpu;
        state.counters["device_cpu_s"] = deviceCpu;
        // Where the time went, by thread (the device's has ended by now; the
        // window's thread goes by the program's name).
        for (const auto& [name, seconds] : threadCpu()) {
            const auto was = threadsBefore.find(name);
            const double spent = seconds - (was == threadsBefore.end() ? 0.0 : was->second);
            if (spent >= 0.01) {
                state.counters["t_" + name] = spent;
            }
        }
        state.SetIterationTime(cpu);
    }
    state.counters["cpu_s"] = cpu;
    QCoro::waitFor(connector->disconnect());
    app.reset();
    registry.reset();
}
BENCHMARK(BM_PtyTrickle)
    ->ArgNames({"view", "s"})
    ->Args({0, 20})
    ->Args({1, 20})
    ->Args({2, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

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
