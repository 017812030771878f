#pragma once

#include "device/comm/comm_interface.h"
#include "device/comm/serial_settings.h"

#include <spdlog/logger.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct sp_port;
struct sp_port_config;

namespace quillon {

// A serial port through libserialport, or any other terminal device (a
// pseudo-terminal) through the system's calls. The interface lives on the event loop
// thread; while listened to, a read worker on a thread of its own waits on the
// port and hands what it reads to the loop through an inbox with at most one
// wake-up of the loop pending: reads that arrive while one is pending join it,
// so a busy loop takes many reads at once, and the first read after a quiet
// spell is handed over at once. While data keeps coming the loop is woken at
// most once per short gap (20 ms), with everything read meanwhile, so a
// device sending line by line does not wake it per line. Errors follow the
// data read before them. If
// the loop stalls, the worker keeps reading and the inbox grows by what the
// line delivers meanwhile; nothing is dropped, and the loop takes it back in
// pieces of at most kHandOverBytes, one per turn. The worker is woken,
// stopped and joined before the port is closed. Writes block the loop at most
// for the time their bytes take at the baud rate plus a margin.
class SerialInterface : public CommInterface {
    Q_OBJECT
public:
    explicit SerialInterface(SerialSettings settings, QObject* parent = nullptr);
    ~SerialInterface() override;

    // Turns off libserialport's debug output, whose handler looks up an
    // environment variable on every library call. Once at start-up; the
    // first interface made calls it too. Any thread.
    static void quietLibrary();

    const SerialSettings& settings() const { return _settings; }
    const QString& portName() const { return _settings.portName; }

    QCoro::Task<bool> connect(ConnectionErrorCallback onError) override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override;
    bool write(QByteArrayView bytes) override;
    qint64 pendingWriteBytes() const override;

    void listen() override;
    void cancelListen() override;
    // While paused the worker leaves the port alone: the driver's buffer and
    // the line's flow control hold the sender back.
    void setReadingPaused(bool paused) override;
    bool isReadingPaused() const { return _readPaused.load(); }
    // True while the worker itself waits paused (it finishes a read under way first).
    bool readerIsPaused() const { return _workerPaused.load(); }

    // Whether the read worker is still reading (false once it has ended on an error).
    bool readerRunning() const { return _worker.joinable() && !_workerEnded.load(); }

    // The most one rxData() carries when more has piled up in the inbox.
    static constexpr qsizetype kHandOverBytes = 1 << 20;

    // Since this object was made: reads that got bytes, the bytes they got,
    // and wake-ups of the loop posted for them. Any thread.
    struct ReceiveCounts {
        quint64 reads = 0;
        quint64 bytes = 0;
        quint64 handOvers = 0;
    };
    ReceiveCounts receiveCounts() const {
        return {_reads.load(), _readBytes.load(), _handOvers.load()};
    }

private:
    struct Inbox;

    bool configure();
    void releasePort();
    void startWorker();
    void stopWorker();
    // The port the worker reads: a libserialport handle, or the descriptor
    // of a terminal device libserialport will not take.
    struct PortRef {
        sp_port* port = nullptr;
        int terminalFd = -1;
    };
    void readLoop(PortRef port, unsigned generation, int wakeFd,
                  const std::shared_ptr<Inbox>& inbox);
    int readWaiting(PortRef port, unsigned generation, const std::shared_ptr<Inbox>& inbox,
                    std::vector<char>& buffer);
    // Opens the port as a terminal device after libserialport refused it
    // (`refused` says why); false with `failure` set when that fails too.
    bool openAsTerminal(const QString& refused, QString& failure, int& systemError);
    // How long a write of `bytes` may take before it counts as failed.
    unsigned writeTimeoutMs(std::size_t bytes) const;
    // Put bytes, an error or the end of the stream into the inbox, waking
    // the loop unless a wake-up is pending already. Any thread.
    void handOver(QByteArrayView chunk, const std::shared_ptr<Inbox>& inbox, unsigned generation);
    void postError(QString error, const std::shared_ptr<Inbox>& inbox, unsigned generation);
    void postDone(const std::shared_ptr<Inbox>& inbox, unsigned generation);
    void wakeLoop(const std::shared_ptr<Inbox>& inbox, unsigned generation);
    // Within a hand-over gap: when the gap ends (and a deferred wake-up of
    // the loop is due, if one waits), and until when the port may be left to
    // hold what comes meanwhile.
    struct Deferral {
        std::chrono::steady_clock::time_point due;
        std::optional<std::chrono::steady_clock::time_point> holdUntil;
    };
    // While a wake-up waits for its gap, or the port may be left to hold data. Worker thread.
    static std::optional<Deferral> deferral(const std::shared_ptr<Inbox>& inbox);
    // Wakes the loop for a deferred hand-over once its gap has passed, or at
    // once when `now`. Worker thread.
    void wakeIfDue(const std::shared_ptr<Inbox>& inbox, unsigned generation, bool now);
    // Loop thread: delivers the oldest item of the inbox.
    void takeHandOver(const std::shared_ptr<Inbox>& inbox, unsigned generation);

    const SerialSettings _settings;
    sp_port* _serialPort = nullptr;
    sp_port_config* _config = nullptr;
    int _terminalFd = -1;  // instead of _serialPort for a terminal device
    bool _streamOpen = false;
    std::thread _worker;
    std::atomic<bool> _stopWorker{false};
    std::atomic<bool> _workerEnded{false};
    std::atomic<bool> _readPaused{false};
    std::atomic<bool> _workerPaused{false};
    int _wakePipe[2] = {-1, -1};  // written by stopWorker, read end watched by the worker
    unsigned _generation = 0;
    std::shared_ptr<Inbox> _inbox;  // the current worker's, shared with it
    std::atomic<quint64> _reads{0};
    std::atomic<quint64> _readBytes{0};
    std::atomic<quint64> _handOvers{0};
    std::shared_ptr<spdlog::logger> _console;
};

}  // namespace quillon
