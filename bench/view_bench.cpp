// The response views with real widgets on the offscreen platform: ingesting a
// loopback stream while following the newest line, a key typed into the
// filter over 10,000,000 lines, paging through 1,000,000 lines; each against a
// baseline measured in the same run.
#include "core/app_directory.h"
#include "core/registry.h"
#include "model/connection_settings.h"
#include "model/line_store_home.h"
#include "pages/response_pane/chat_view.h"
#include "pages/response_pane/response_filter.h"
#include "pages/response_pane/response_line_view.h"
#include "pages/response_pane/response_window.h"
#include "pages/status_bar/status_bar.h"
#include "provider/capture_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/loopback_link.h"
#include "support/loopback_peer.h"
#include "support/temp_documents.h"
#include "widgets/orvanta_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quillon;

constexpr int kLineBytes = 40;
constexpr qint64 kStreamBytes = 64 << 20;  // per iteration of the ingest benchmarks

QByteArray makeBlock() {
    constexpr int lines = (4 << 20) / kLineBytes;
    QByteArray block;
    block.reserve(lines * kLineBytes);
    for (int i = 0; i < lines; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(10, '0') + ' ';
        line += QByteArray(kLineBytes - 2 - line.size(), 'x');
        block += line + "\r\n";
    }
    return block;
}

// The device: a loopback server on a helper thread that writes the block to
// its one client over and over, as fast as the socket takes it, until stopped.
class StreamingPeer {
public:
    explicit StreamingPeer(QByteArray block) : _block(std::move(block)) {
        _listen = bench::listenOnLoopback(_port);
        _thread = std::thread([this] { run(); });
    }
    ~StreamingPeer() {
        _stop = true;
        ::shutdown(_listen, SHUT_RDWR);
        if (_client >= 0) {
            ::shutdown(_client, SHUT_RDWR);
        }
        _thread.join();
        ::close(_listen);
    }
    quint16 port() const { return _port; }

private:
    void run() {
        _client = ::accept(_listen, nullptr, nullptr);
        if (_client < 0) {
            return;
        }
        while (!_stop) {
            for (qsizetype done = 0; done < _block.size() && !_stop;) {
                const ssize_t n = ::send(_client, _block.constData() + done,
                                         size_t(_block.size() - done), MSG_NOSIGNAL);
                if (n <= 0) {
                    _stop = true;
                    break;
                }
                done += n;
            }
        }
        ::close(_client);
    }

    QByteArray _block;
    int _listen = -1;
    std::atomic<int> _client{-1};
    quint16 _port = 0;
    std::thread _thread;
    std::atomic<bool> _stop{false};
};

// Far beyond any wait of a working run, even on a loaded machine.
constexpr qint64 kSpinLimitMs = 120'000;

// Runs the event loop until `done`; false once the limit has passed.
template <class Done>
bool waitFor(Done done, qint64 limitMs = kSpinLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The same for a benchmark: a wait that never ends fails the benchmark,
// saying what it waited for, instead of hanging the run.
template <class Done>
bool spinUntil(benchmark::State& state, const char* what, Done done) {
    if (waitFor(done)) {
        return true;
    }
    state.SkipWithError((std::string("timed out waiting for ") + what).c_str());
    return false;
}

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (onPaint) {
                onPaint();
            }
        }
        return false;
    }
};

// How late a 5 ms timer fires: the event loop's latency.
class LatencyProbe {
public:
    LatencyProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (_last > 0) {
                _late.push_back(double(std::max<qint64>(0, now - _last - 5'000'000)) / 1e6);
            }
            _last = now;
        });
        _clock.start();
        _timer.start(5);
    }
    double percentile(double p) {
        if (_late.empty()) {
            return 0;
        }
        std::sort(_late.begin(), _late.end());
        return _late[std::min(_late.size() - 1, std::size_t(p * double(_late.size())))];
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    std::vector<double> _late;
};

// The response side of the main window in a shown frame: filter field above
// the response window.
struct Screen {
    explicit Screen(QSize size = QSize(1280, 800)) {
        platform.documents = std::make_shared<bench::TempDocuments>();
        registry = std::make_unique<Registry>(platform);
        data = registry->read(responseDataProvider);
        view = registry->read(viewSettingProvider);
        comm = registry->read(commSettingProvider);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        filter = new ResponseFilter(*registry);
        window = new ResponseWindow(*registry);
        status = new StatusBar(*registry);
        column->addWidget(filter);
        column->addWidget(window, 1);
        column->addWidget(status);
        frame = std::make_unique<OrvantaApp>(
            *registry, QStringLiteral("Quillon 2"), page,
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        frame->resize(size);
        frame->show();
        shown = waitFor([&] { return window->isVisible(); });
    }
    ~Screen() {
        frame.reset();
        registry.reset();
    }
    ResponseLineView* lines() const { return window->lineView(); }
    // False (and the benchmark failed) when the window never showed.
    bool ready(benchmark::State& state) const {
        if (!shown) {
            state.SkipWithError("timed out waiting for the window to show");
        }
        return shown;
    }

    Platform platform;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<OrvantaApp> frame;
    ResponseDataNotifier* data;
    ViewSettingsNotifier* view;
    CommSettingsNotifier* comm;
    ResponseFilter* filter;
    ResponseWindow* window;
    StatusBar* status;
    bool shown = false;
};

void BM_BaselineSocketRead(benchmark::State& state) {
    StreamingPeer peer(makeBlock());
    QTcpSocket socket;
    qint64 received = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll().size(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    if (!spinUntil(state, "the socket to connect", [&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        })) {
        return;
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    // The same probe as in the views' runs: how late the loop is with no view.
    LatencyProbe probe;
    for (auto _ : state) {
        const qint64 target = received + kStreamBytes;
        if (!spinUntil(state, "the peer's bytes", [&] { return received >= target; })) {
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
    state.counters["latency_p50_ms"] = probe.percentile(0.50);
    state.counters["latency_p99_ms"] = probe.percentile(0.99);
    socket.abort();
}
BENCHMARK(BM_BaselineSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stream through the connector into the collection, with the line view
// or the chat view following the newest line, and the status bar counting.
void ingest(benchmark::State& state, bool chat, bool capture = false) {
    Screen screen;
    if (!screen.ready(state)) {
        return;
    }
    screen.comm->rxLineEnding(LineEnding::crlf);
    screen.view->tsFormat(TimestampFormat::hhmmssSSS);
    screen.view->chatStyle(chat);
    CaptureNotifier* recording = screen.registry->read(captureProvider);
    if (capture) {
        recording->startRecording();
    }
    DeviceConnector* connector = screen.registry->read(connectionProvider);
    StreamingPeer peer(makeBlock());
    if (!bench::connectToLoopback(*connector, peer.port())) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    if (!spinUntil(state, "the view to show",
                   [&] { return screen.window->currentView()->isVisible(); })) {
        return;
    }
    QWidget* shown = chat ? static_cast<QAbstractScrollArea*>(screen.window->chatView())->viewport()
                          : screen.lines()->viewport();
    PaintCounter paints(shown);
    LatencyProbe probe;
    QElapsedTimer clock;
    clock.start();
    double bytesPerLine = 0;
    for (auto _ : state) {
        const qint64 target = connector->rxCount() + kStreamBytes;
        if (!spinUntil(state, "the connector to receive the block",
                       [&] { return connector->rxCount() >= target; })) {
            break;
        }
        state.PauseTiming();
        const RespCollection& lines = screen.data->fullCollection();
        bytesPerLine = double(lines.memoryUsage()) / double(std::max<qsizetype>(1, lines.size()));
        state.ResumeTiming();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const bool atEnd =
        chat ? screen.window->chatView()->isFollowing() : screen.lines()->isFollowing();
    if (!atEnd) {
        state.SkipWithError("the view stopped following the newest line");
    }
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
    state.counters["latency_p50_ms"] = probe.percentile(0.50);
    state.counters["latency_p99_ms"] = probe.percentile(0.99);
    state.counters["paints_per_s"] = paints.paints / seconds;
    state.counters["memory_bytes_per_line"] = bytesPerLine;
    QCoro::waitFor(connector->disconnect());
    if (capture) {
        const QString path = recording->currentPath();
        recording->stopRecording();
        if (QFileInfo(path).size() == 0) {
            state.SkipWithError("nothing was captured");
        }
    }
}

void BM_ViewIngestLines(benchmark::State& state) {
    ingest(state, false);
}
BENCHMARK(BM_ViewIngestLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a capture running: the lines are also written to a file by
// the background writer.
void BM_ViewIngestLinesCapturing(benchmark::State& state) {
    ingest(state, false, true);
}
BENCHMARK(BM_ViewIngestLinesCapturing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewIngestChat(benchmark::State& state) {
    ingest(state, true);
}
BENCHMARK(BM_ViewIngestChat)->Unit(benchmark::kMillisecond)->UseRealTime();

void fill(RespCollection& collection, qsizetype count) {
    char line[kLineBytes - 2];
    std::memset(line, 'x', sizeof line);
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(10, '0');
        std::memcpy(line, number.constData(), 10);
        collection.addLineBytes(QByteArrayView(line, sizeof line), LineEnding::crlf, false,
                                1'700'000'000'000'000 + i);
    }
}

// One character added to the pattern over 10,000,000 lines: the time until
// the view has painted the first screen of the new pattern, and until the
// whole index is complete (counter).
// The line store of a run over stored lines: a cache folder beneath the
// working folder (the build's disk), opened before the screen so that its
// collection keeps its lines there.
struct StoreFolder {
    StoreFolder() : cache(QDir::currentPath() + QStringLiteral("/view-bench-XXXXXX")) {
        openLineStoreHome(cache.path());
    }
    ~StoreFolder() { closeLineStoreHome(); }
    QTemporaryDir cache;
};

// Page faults of the calling thread that had to wait for the disk.
long threadMajorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_majflt;
}

void filterKeystroke(benchmark::State& state, bool cold) {
    Screen screen;
    if (!screen.ready(state)) {
        return;
    }
    fill(screen.data->fullCollection(), 10'000'000);
    screen.data->notifyListeners();
    if (!spinUntil(state, "the filter index to complete",
                   [&] { return screen.data->filter().isIndexComplete(); })) {
        return;
    }
    // Patterns that every tenth line passes: "5" then "5x".
    QLineEdit* field = screen.filter->field();
    field->setFocus();
    bool toggle = false;
    double completeMs = 0;
    long majorFaults = 0;
    int pageRows = screen.lines()->viewport()->height() / screen.lines()->lineHeight();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            screen.data->fullCollection().dropCache();
            state.ResumeTiming();
        }
        // Alternate between adding "5" to an empty field and removing it, so
        // every key changes the expression.
        QElapsedTimer clock;
        bool painted = false;
        const quint64 revision = screen.data->filter().indexRevision();
        PaintCounter paints(screen.lines()->viewport());
        paints.onPaint = [&] {
            const ResponseLineFilter& index = screen.data->filter();
            if (index.indexRevision() != revision && index.knownCount() >= pageRows) {
                painted = true;
            }
        };
        const long faultsBefore = threadMajorFaults();
        clock.start();
        if (!toggle) {
            QTest::keyClick(field, Qt::Key_5);
        } else {
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        toggle = !toggle;
        if (!spinUntil(state, "the first page of the new pattern to paint",
                       [&] { return painted; })) {
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        majorFaults += threadMajorFaults() - faultsBefore;
        state.PauseTiming();
        if (!spinUntil(state, "the filter index to complete",
                       [&] { return screen.data->filter().isIndexComplete(); })) {
            break;
        }
        completeMs = double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 10'000'000LL * (kLineBytes - 2));
    state.counters["index_complete_ms"] = completeMs;
    // Reads from the disk the event loop waited for, per key.
    state.counters["gui_major_faults"] = double(majorFaults) / double(state.iterations());
}

void BM_FilterKeystroke(benchmark::State& state) {
    filterKeystroke(state, false);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The same over lines kept in the line store: arg 0 warm, arg 1 with the
// store dropped from the page cache before each key.
void BM_FilterKeystrokeStored(benchmark::State& state) {
    StoreFolder store;
    filterKeystroke(state, state.range(0) == 1);
}
BENCHMARK(BM_FilterKeystrokeStored)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

// Page down through 1,000,000 lines, one page per iteration, painted: the
// line view (arg 0) and the chat view (arg 1).
void scrollPage(benchmark::State& state, bool chat, bool cold) {
    Screen screen;
    if (!screen.ready(state)) {
        return;
    }
    screen.view->responseLimit(1'000'000);
    screen.view->chatStyle(chat);
    fill(screen.data->fullCollection(), 1'000'000);
    // Lines written straight into the collection reach the views only when
    // announced; the generic change notice wakes no view.
    screen.data->notifyLinesAdded();
    auto* area = chat ? static_cast<QAbstractScrollArea*>(screen.window->chatView())
                      : static_cast<QAbstractScrollArea*>(screen.lines());
    if (!spinUntil(state, "the view to list the 1,000,000 lines", [&] {
            return chat ? screen.window->chatView()->rowCount() == 1'000'000
                        : screen.lines()->shownCount() == 1'000'000;
        })) {
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(0);
    area->viewport()->repaint();
    qint64 pages = 0;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            state.ResumeTiming();
        }
        if (cold) {
            state.PauseTiming();
            screen.data->fullCollection().dropCache();
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + bar->pageStep());
        area->viewport()->repaint();
        ++pages;
    }
    state.SetItemsProcessed(pages);
    state.SetBytesProcessed(pages * 40 * (kLineBytes - 2));
    state.counters["page_step"] = double(bar->pageStep());
}

void BM_ScrollPage(benchmark::State& state) {
    scrollPage(state, state.range(0) == 1, false);
}
BENCHMARK(BM_ScrollPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The line view paging through lines kept in the line store: arg 0 warm,
// arg 1 with the store dropped from the page cache before each page, so
// every page is read from the disk.
void BM_ScrollPageStored(benchmark::State& state) {
    StoreFolder store;
    scrollPage(state, false, state.range(0) == 1);
}
BENCHMARK(BM_ScrollPageStored)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Painting one screen of 40 lines of text, one draw per line: what a page
// costs at the least.
void BM_BaselinePaintScreen(benchmark::State& state) {
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(13);
    const QFontMetrics metrics(font);
    std::vector<QString> texts;
    for (int i = 0; i < 40; ++i) {
        texts.push_back(QString::number(i).rightJustified(10, u'0') + QString(27, u'x'));
    }
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < 40; ++i) {
            painter.drawText(QPointF(6, 4 + i * metrics.lineSpacing() + metrics.ascent()),
                             texts[std::size_t(i)]);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 40 * (kLineBytes - 2));
}
BENCHMARK(BM_BaselinePaintScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
