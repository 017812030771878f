// The terminal view with the real model behind it, on the offscreen platform:
// how fast a device's colour output reaches the model with the view showing
// (against the same bytes written into a bare libvterm screen), how often the
// view repaints and how late the event loop runs while a loopback peer
// streams, and what one full repaint costs (against 24 plain drawText rows).
#include "core/registry.h"
#include "model/connection_settings.h"
#include "pages/response_pane/terminal_window.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/terminal_model.h"
#include "support/loopback_link.h"
#include "support/loopback_peer.h"
#include "support/temp_documents.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace quillon;

// The view's benchmark and both bare libvterm baselines cut their streams at the same places, so
// they parse the same pieces.
constexpr qsizetype kChunk = 4096;
constexpr qsizetype kStreamBytes = 4 << 20;

// A device's progress display: a bar redrawn in place with colours, erasing
// and carriage returns, and a coloured line now and then.
QByteArray progressStream(qsizetype total) {
    QByteArray out;
    // The loop ends only once total is passed, so the last step overshoots it. The spare bytes
    // hold that step without a new allocation, and callers count by stream.size(), not by total.
    out.reserve(total + 256);
    for (int i = 0; out.size() < total; ++i) {
        const int percent = i % 101;
        // The bar stays 20 cells wide: for i = 250, percent is 250 % 101 = 48, which gives 9 signs
        // and 11 spaces. The counter at row 1, column 70 is written between a cursor save and
        // restore, so the next step finds the bar's row again and each step changes two places on
        // the screen.
        out += "\x1b[2K\r\x1b[1;32m[" + QByteArray(percent / 5, '#') +
               QByteArray(20 - percent / 5, ' ') + "]\x1b[0m " + QByteArray::number(percent) +
               "% \x1b[38;5;208mtag " + QByteArray::number(i, 16).rightJustified(8, '0') +
               "\x1b[0m \x1b[s\x1b[1;70H\x1b[7m" + QByteArray::number(i % 10000).rightJustified(5) +
               "\x1b[0m\x1b[u";
        // Reached at i = 100, 201, 302 and so on; the line feeds move the bar down and in time
        // scroll the screen, which redrawing in place would not do.
        if (percent == 100) {
            out += "\r\n\x1b[31mdone\x1b[0m block " + QByteArray::number(i) + "\r\n";
        }
    }
    return out;
}

// Counts the paint events sent to one widget by filtering its events. The filter returns false, so
// the widget still gets each event and paints as usual.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    qint64 count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The program's pieces on a registry of their own, the view shown.
struct ShownTerminal {
    ShownTerminal(QSize size = QSize(900, 600)) {
        platform.documents = std::make_shared<bench::TempDocuments>();
        registry = std::make_unique<Registry>(platform);
        // Emulation is switched on before the view is built and before model() is first called.
        registry->read(commSettingProvider)->terminalEmulation(true);
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TerminalWindow(*registry, host.get());
        layout->addWidget(view);
        host->resize(size);
        host->show();
        // Delivers the pending show, resize and layout events, so that the view has its size when
        // a caller reads the model's rows and columns.
        QCoreApplication::processEvents();
    }
    ~ShownTerminal() {
        // The host owns the view, which was built on a reference to the registry, so the widgets
        // are deleted before the registry.
        host.reset();
        registry.reset();
    }
    TerminalModel& model() { return *registry->read(terminalProvider)->value(); }

    Platform platform;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<QWidget> host;
    // Owned by host through the Qt parent; it must not be deleted here.
    TerminalWindow* view = nullptr;
};

// Runs the loop past the longest time a repaint is held back.
void spinUntilIdle() {
    QElapsedTimer t;
    t.start();
    // processEvents does not sleep when nothing is pending, so this polls until 60 ms have passed.
    // The limit of 5 ms a call brings the loop back to its check even while events keep coming.
    while (t.elapsed() < 60) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_TerminalIngest(benchmark::State& state) {
    const QByteArray stream = progressStream(kStreamBytes);
    ShownTerminal terminal;
    ResponseDataNotifier* responses = terminal.registry->read(responseDataProvider);
    // A scroll area paints its content on the viewport, so the paint events are counted there and
    // not on the view itself.
    PaintCounter paints(terminal.view->viewport());
    QElapsedTimer clock;
    qint64 elapsedNs = 0;
    for (auto _ : state) {
        clock.start();
        // The view on the buffer copies nothing, and the last chunk is whatever remains, which may
        // be less than 4096 bytes.
        for (qsizetype at = 0; at < stream.size(); at += kChunk) {
            responses->handleData(
                QByteArrayView(stream.constData() + at, std::min(kChunk, stream.size() - at)));
            // The loop gets its turn between chunks, as between socket reads.
            QCoreApplication::processEvents();
        }
        // Summed over all passes, as the paint count is, so that the two give paints per second of
        // ingest without the set-up.
        elapsedNs += clock.nsecsElapsed();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["paints_per_s"] = double(paints.count) / (double(elapsedNs) / 1e9);
    state.counters["rows"] = terminal.model().rows();
    state.counters["cols"] = terminal.model().cols();
}
BENCHMARK(BM_TerminalIngest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineVtermWrite(benchmark::State& state) {
    const QByteArray stream = progressStream(kStreamBytes);
    // The same grid as the view above gives its model.
    int rows = 24, cols = 80;
    {
        // The view lives in this block just long enough to tell its grid, and is gone before
        // anything is timed.
        ShownTerminal terminal;
        rows = terminal.model().rows();
        cols = terminal.model().cols();
    }
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    // A hard reset puts the new screen in a defined state before the first write. It is not
    // repeated between passes, so each pass writes on from where the last one left the screen.
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += kChunk) {
            const qsizetype n = std::min(kChunk, stream.size() - at);
            vterm_input_write(vt, stream.constData() + at, size_t(n));
        }
    }
    vterm_free(vt);
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_BaselineVtermWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The second number of statm is the resident size in pages: 25,600 pages of 4096 bytes give
// 104,857,600 bytes. A file that cannot be opened or read gives 0.
qint64 residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return qint64(resident) * ::sysconf(_SC_PAGESIZE);
}

// How late a 5 ms timer fires while the stream is being taken in and, when
// asked, the most memory resident meanwhile.
class LatencyProbe : public QObject {
public:
    explicit LatencyProbe(bool trackResident = false) {
        // Qt may fire a coarse timer somewhat off its interval, which would be counted here as
        // lateness of the loop.
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(kIntervalMs);
        QObject::connect(&_timer, &QTimer::timeout, this, [this, trackResident] {
            const double gap = double(_clock.nsecsElapsed()) / 1e6;
            _clock.start();
            // The gap runs from one firing to the next: 12.4 ms count as 7.4 ms late, and a firing
            // after 4.8 ms counts as 0. A loop held for long gives one large entry, not one for
            // each firing missed.
            _lateness.push_back(std::max(0.0, gap - kIntervalMs));
            if (trackResident) {
                // Memory is sampled at the timer's firings, so a peak that comes and goes between
                // two of them is not seen.
                _peakResident = std::max(_peakResident, residentBytes());
            }
        });
    }
    void start() {
        // The first gap is measured from here, so the clock has to start with the timer.
        _clock.start();
        _timer.start();
    }
    void stop() { _timer.stop(); }
    // Sorts the samples in place, which loses their order of arrival; maximum() scans them all and
    // does not depend on it.
    double percentile(double p) {
        if (_lateness.empty()) {
            return 0;
        }
        std::sort(_lateness.begin(), _lateness.end());
        // With 1000 samples, p = 0.99 picks index 990; p = 1 would give 1000, one past the end,
        // and is held to 999.
        return _lateness[std::min(_lateness.size() - 1, std::size_t(p * double(_lateness.size())))];
    }
    double maximum() const {
        return _lateness.empty() ? 0 : *std::max_element(_lateness.begin(), _lateness.end());
    }
    qint64 peakResident() const { return _peakResident; }

private:
    static constexpr int kIntervalMs = 5;
    QTimer _timer;
    QElapsedTimer _clock;
    std::vector<double> _lateness;
    qint64 _peakResident = 0;
};

void BM_TerminalIngestTcp(benchmark::State& state) {
    const QByteArray stream = progressStream(kStreamBytes);
    // Declared before the terminal, the peer is destroyed after it, so it outlives the connector
    // on the other end of the link.
    bench::LoopbackPeer peer;
    ShownTerminal terminal;
    DeviceConnector* connector = terminal.registry->read(connectionProvider);
    if (!bench::connectToLoopback(*connector, peer.port())) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    PaintCounter paints(terminal.view->viewport());
    LatencyProbe probe;
    TerminalModel& model = terminal.model();
    QElapsedTimer clock;
    qint64 elapsedNs = 0;
    int round = 0;
    probe.start();
    for (auto _ : state) {
        // The number makes each marker new. Row 0 still shows the marker of the round before when
        // a round starts, and an unchanged text would end the wait at once.
        const QString marker = QStringLiteral("end of round %1").arg(++round);
        clock.start();
        // Clearing the screen and homing the cursor leaves the marker alone on row 0. Being the
        // last bytes sent, it shows there only after the whole stream has been taken in.
        peer.send(stream + "\x1b[2J\x1b[H" + marker.toLatin1());
        while (model.rowText(0) != marker) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        elapsedNs += clock.nsecsElapsed();
    }
    probe.stop();
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["paints_per_s"] = double(paints.count) / (double(elapsedNs) / 1e9);
    state.counters["loop_late_p50_ms"] = probe.percentile(0.50);
    state.counters["loop_late_p99_ms"] = probe.percentile(0.99);
    // Waits for the link to close while the peer and the registry are both still alive.
    QCoro::waitFor(connector->disconnect());
}
// By default the rate would rest on the processor time of the benchmark's own thread, which leaves
// out the peer's thread; the wall clock covers the whole transfer.
BENCHMARK(BM_TerminalIngestTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two screens of coloured text, so that moving between them repaints every row.
QByteArray colouredScreens(int lines) {
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        for (int word = 0; word < 8; ++word) {
            out += "\x1b[" + QByteArray::number(31 + (i + word) % 7) + (word % 3 == 0 ? ";1" : "") +
                   "m" + QByteArray("tag") +
                   QByteArray::number(i * 8 + word).rightJustified(6, '0') + "\x1b[0m ";
        }
        // Without the last space a line takes 79 columns and stays clear of the right edge.
        out.chop(1);
        out += "\r\n";
    }
    return out;
}

// Gives the size at which the view holds 80 x 24 cells, from where column 80 and row 24 would
// begin, plus the width that the viewport does not get. Rounding up matters with fractional cells:
// at 7.83 pixels a cell, 80 columns need 626.4, and 626 would hold only 79 whole ones.
QSize screenSize80x24(TerminalWindow& view) {
    const int bar = view.width() - view.viewport()->width();
    return QSize(int(std::ceil(view.cellRect(0, 80).left())) + bar,
                 int(std::ceil(view.cellRect(24, 0).top())));
}

// Two screens of line art: box drawing and blocks across whole rows, and
// double-width and double-height lines of text, read as UTF-8.
QByteArray lineArtScreens(int lines) {
    const QByteArray pieces[] = {"\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x90", "\xE2\x95\xAC",
                                 "\xE2\x94\x82", "\xE2\x96\x88", "\xE2\x96\x92", "\xE2\x94\x8F",
                                 "\xE2\x94\x81", "\xE2\x95\xAD"};
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        // Lines come in groups of six: two double-height halves, two rows of art, a double-width
        // line and another row of art. Double-size text has 40 columns on an 80-column line, and
        // the 25 and 24 characters used here fit in that.
        switch (i % 6) {
            case 0:
            case 1:
                out += QByteArray(i % 6 == 0 ? "\x1b#3" : "\x1b#4") + "\x1b[1;3" +
                       QByteArray::number(1 + i % 7) + "mReader " +
                       QByteArray::number(i).rightJustified(4, '0') + " status: ready\x1b[0m";
                break;
            case 4:
                out += "\x1b#6double width line " + QByteArray::number(i).rightJustified(6, '0');
                break;
            default:
                out += "\x1b[3" + QByteArray::number(1 + i % 7) + "m";
                for (int col = 0; col < 80; ++col) {
                    // Each row starts one piece further on than the row before it, so neighbouring
                    // rows differ. The 80 pieces fill the row to its last column; a terminal wraps
                    // only at the next printed character, so the line break that follows leaves no
                    // empty row.
                    out += pieces[(i + col) % 10];
                }
                out += "\x1b[0m";
                break;
        }
        out += "\r\n";
    }
    return out;
}

// Two screens of plain text in the default colour.
QByteArray plainScreens(int lines) {
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        for (int word = 0; word < 8; ++word) {
            // The same words and width as in colouredScreens(), without the escape sequences.
            out += "tag" + QByteArray::number(i * 8 + word).rightJustified(6, '0') + " ";
        }
        out.chop(1);
        out += "\r\n";
    }
    return out;
}

// Fills the view with `screens` and times its painting into an image. The default 47 lines each
// end in a line break, so the cursor rests on row 48 and the content is two screens of 24. With
// rebuildRows the view moves between the two; without it the same rows are painted again and
// again.
void paintScreen(benchmark::State& state, bool rebuildRows,
                 const QByteArray& screens = colouredScreens(47), bool utf8 = false) {
    ShownTerminal terminal;
    // Set before the bytes are handed over, as they are decoded while being taken in.
    terminal.model().setUtf8(utf8);
    terminal.host->resize(screenSize80x24(*terminal.view));
    QCoreApplication::processEvents();
    // The results count 80 x 24 cells a repaint, so another grid would make them wrong.
    if (terminal.model().cols() != 80 || terminal.model().rows() != 24) {
        state.SkipWithError("the view is not 80 x 24");
        return;
    }
    terminal.registry->read(responseDataProvider)->handleData(screens);
    // Lets the model's update and the held-back repaint pass before timing; the scroll bar's range
    // is read after that, when the lines are in.
    spinUntilIdle();
    QWidget* viewport = terminal.view->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = terminal.view->verticalScrollBar();
    const int bottom = bar->maximum();
    bool up = false;
    for (auto _ : state) {
        if (rebuildRows) {
            // Another screenful in view: no row can be drawn from before.
            up = !up;
            bar->setValue(up ? bottom - 24 : bottom);
        }
        // render() paints into the image at once, with no turn of the event loop, so the view's
        // holding back of repaints does not enter the time.
        viewport->render(&image);
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes stand for cells here, 1920 a repaint.
    state.SetBytesProcessed(state.iterations() * 80 * 24);
}

void BM_TerminalPaintScreen(benchmark::State& state) {
    paintScreen(state, true);
}
BENCHMARK(BM_TerminalPaintScreen)->Unit(benchmark::kMicrosecond);

void BM_TerminalPaintScreenUnchanged(benchmark::State& state) {
    // The scroll position and the content stay as they are; set against BM_TerminalPaintScreen,
    // this shows what a change of all rows adds.
    paintScreen(state, false);
}
BENCHMARK(BM_TerminalPaintScreenUnchanged)->Unit(benchmark::kMicrosecond);

// A full screen of box drawing, blocks and double-size lines, every row drawn
// anew; against the same view painting a full screen of plain text.
void BM_TerminalPaintLineArt(benchmark::State& state) {
    // UTF-8 is needed here, since each art character is three bytes long.
    paintScreen(state, true, lineArtScreens(48), true);
}
BENCHMARK(BM_TerminalPaintLineArt)->Unit(benchmark::kMicrosecond);

void BM_BaselineTerminalPaintPlain(benchmark::State& state) {
    // The text is plain ASCII, but UTF-8 stays on so that just the content differs from
    // BM_TerminalPaintLineArt.
    paintScreen(state, true, plainScreens(48), true);
}
BENCHMARK(BM_BaselineTerminalPaintPlain)->Unit(benchmark::kMicrosecond);

void BM_BaselineDrawTextScreen(benchmark::State& state) {
    ShownTerminal terminal;
    // The cell size comes from the real view, so the image covers the area of its 80 x 24 grid.
    const QSizeF cell = terminal.view->cellSize();
    const QSize size(int(80 * cell.width()), int(24 * cell.height()));
    QStringList rows;
    for (int i = 0; i < 24; ++i) {
        QString row;
        for (int word = 0; word < 8; ++word) {
            row += QStringLiteral("tag%1 ").arg(i * 8 + word, 6, 10, QLatin1Char('0'));
        }
        // Eight words with their spaces make 80 characters; the cut drops the last space, as
        // chop(1) does in plainScreens().
        rows.append(row.left(79));
    }
    QFont font(themeOf(terminal.view).fontFamily);
    font.setPointSizeF(13.0);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        // Wipes the text of the pass before and adds the cost of a background, which a full
        // repaint also has.
        painter.fillRect(image.rect(), QColor(0xFF5A5A5A));
        painter.setFont(font);
        painter.setPen(QColor(0xFFCCCCCC));
        for (int i = 0; i < 24; ++i) {
            // drawText takes the baseline, not the top of the text: with cells 20 pixels high, row
            // 0 is drawn at 16 and row 1 at 36.
            painter.drawText(QPointF(0, (i + 0.8) * cell.height()), rows[i]);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 80 * 24);
}
BENCHMARK(BM_BaselineDrawTextScreen)->Unit(benchmark::kMicrosecond);

// --- a flood: random bytes or 80-column text as fast as a loopback socket goes --

constexpr qsizetype kFloodBytes = 16 << 20;

QByteArray floodStream(bool text) {
    // Left unset because both branches write each byte up to the exact size.
    QByteArray out(kFloodBytes, Qt::Uninitialized);
    if (text) {
        for (qsizetype at = 0, line = 0; at < out.size(); ++line) {
            // A line is 78 characters and a line break, 80 bytes. 16 MiB is 209,715 such lines and
            // 16 bytes more, so the last line is cut short and both inner loops have to check the
            // end.
            for (int col = 0; col < 78 && at < out.size(); ++col) {
                // Stays within the 94 printable characters from '!' to '~', shifted by one on each
                // line.
                out[at++] = char('!' + (line + col) % 94);
            }
            for (const char c : {'\r', '\n'}) {
                if (at < out.size()) {
                    out[at++] = c;
                }
            }
        }
    } else {
        // The fixed seed gives the same bytes on each run, so the view and the bare libvterm
        // baseline get equal input.
        std::mt19937 gen(29);
        for (char& c : out) {
            c = char(gen() & 0xFF);
        }
    }
    return out;
}

// Arg 0: random bytes (a wrong baud rate, a noisy line); 1: 80-column text.
void BM_TerminalFlood(benchmark::State& state) {
    const QByteArray stream = floodStream(state.range(0) != 0);
    bench::LoopbackPeer peer;
    ShownTerminal terminal;
    DeviceConnector* connector = terminal.registry->read(connectionProvider);
    if (!bench::connectToLoopback(*connector, peer.port())) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }
    TerminalModel& model = terminal.model();
    spinUntilIdle();
    LatencyProbe probe(true);
    // Read after the stream is built and the view has settled, so that neither counts as growth.
    const qint64 residentBefore = residentBytes();
    qint64 maxBacklog = 0;
    // The probe is the connection's context and is destroyed before the terminal, which ends the
    // connection while the model still exists.
    QObject::connect(&model, &TerminalModel::changed, &probe,
                     [&] { maxBacklog = std::max(maxBacklog, model.backlogBytes()); });
    probe.start();
    for (auto _ : state) {
        // The model's running count of bytes tells when a pass is done. Random bytes may clear or
        // overwrite the screen, so a marker line as in BM_TerminalIngestTcp would not do.
        const qint64 target = model.bytesTakenIn() + stream.size();
        peer.send(stream);  // shared, not copied
        while (model.bytesTakenIn() < target) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    probe.stop();
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["loop_late_p99_ms"] = probe.percentile(0.99);
    state.counters["loop_late_max_ms"] = probe.maximum();
    // Peak less start, never below 0: 150 MiB after 120 MiB gives 30.
    state.counters["rss_growth_MiB"] =
        double(std::max<qint64>(0, probe.peakResident() - residentBefore)) / double(1 << 20);
    state.counters["max_backlog_MiB"] = double(maxBacklog) / double(1 << 20);
    state.counters["rows"] = model.rows();
    state.counters["cols"] = model.cols();
    QCoro::waitFor(connector->disconnect());
}
BENCHMARK(BM_TerminalFlood)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Bare libvterm on the same bytes in 4 KiB writes, on the grid the view gives.
void BM_BaselineVtermFeed(benchmark::State& state) {
    const QByteArray stream = floodStream(state.range(0) != 0);
    int rows = 24, cols = 80;
    {
        ShownTerminal terminal;
        rows = terminal.model().rows();
        cols = terminal.model().cols();
    }
    VTerm* vt = vterm_new(rows, cols);
    // Eight-bit mode: raw random bytes decoded as UTF-8 give C1 code points,
    // which libvterm 0.1.4 prints with a negative width and corrupts itself.
    vterm_set_utf8(vt, 0);
    // Random bytes can hold queries that a terminal answers; the replies are thrown away, as no
    // device is there to read them.
    vterm_output_set_callback(
        vt, [](const char*, size_t, void*) {}, nullptr);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += kChunk) {
            const qsizetype n = std::min(kChunk, stream.size() - at);
            vterm_input_write(vt, stream.constData() + at, size_t(n));
        }
    }
    vterm_free(vt);
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_BaselineVtermFeed)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt picks its platform plugin while the application object is built, so this has to come
        // first. A platform set by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    registerEuclidFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
