#include "device/comm/serial_interface.h"

#include "core/logging_notifier.h"
#include "core/thread_name.h"
#include "device/comm/serial_port_error.h"
#include "device/comm/terminal_device.h"

#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTimer>

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

// What the worker has read and the loop has not taken yet, in order: data
// blocks, then the error that ended the worker, then the end of the stream.
struct SerialInterface::Inbox {
    std::mutex mutex;
    std::deque<QByteArray> blocks;  // each at most kHandOverBytes, but for one large read
    std::optional<QString> error;
    bool done = false;
    bool wakePending = false;
    // Blocks wait for the hand-over gap to pass since lastWake.
    bool wakeDeferred = false;
    std::chrono::steady_clock::time_point lastWake{};
    // The sender's recent rate: the bytes read since the wake-up before
    // lastWake, in two parts.
    std::chrono::steady_clock::time_point wakeBefore{};
    qint64 bytesBeforeWake = 0;
    qint64 bytesSinceWake = 0;

    // Mutex held.
    void woke(std::chrono::steady_clock::time_point at) {
        wakeBefore = lastWake;
        lastWake = at;
        bytesBeforeWake = std::exchange(bytesSinceWake, 0);
    }
};

namespace {

constexpr int kWaitTimeoutMs = 500;
// Wake-ups with nothing to read, each far shorter than the wait time-out, in a
// row: the port keeps signalling without data, which only a dead line does.
constexpr int kIdleWakeLimit = 50;
// Added to the time the bytes take on the line: adapter latency and scheduling.
constexpr unsigned kWriteMarginMs = 250;
// The worker's read buffer: a read waiting beyond it is taken in more reads.
constexpr std::size_t kReadBytes = 64 << 10;
// Within a hand-over gap a slow sender's bytes are left in the driver, so
// the worker wakes a couple of times per gap instead of once per line. Slow:
// over the last two hand-overs, less than this per gap, a quarter of the line
// discipline's 4 KiB.
constexpr qint64 kGapHoldBytes = 1 << 10;
// One sleep is never longer than this, so a sender that speeds up meanwhile
// cannot fill those 4 KiB below 4 Mbaud.
constexpr std::chrono::milliseconds kGapHoldLimit{10};

QString portText(const QString& name) {
    return name.isEmpty() ? QStringLiteral("<none>") : name;
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empties the wake-up pipe, so that a wake-up already seen does not wake
// every later wait too.
void drainWakePipe(int fd) {
    char sink[64];
    while (fd >= 0 && ::read(fd, sink, sizeof sink) > 0) {
    }
}

// A handle for the port `name` names, or why there is none. A symbolic link
// (/dev/serial/by-id/usb-..., a link of the user's own) is followed hop by
// hop, and libserialport is asked for the device it ends at first, then for
// each name on the way back, since it knows ports only by their own names.
sp_port* portHandleFor(const QString& name, QString& failure, int* systemError = nullptr,
                       bool* libraryRefused = nullptr) {
    if (name.isEmpty()) {
        failure = QStringLiteral("no serial port is given");
        return nullptr;
    }
    QStringList chain{name};
    constexpr int kMaxHops = 40;  // as the kernel allows; a loop ends here too
    for (int hop = 0; hop < kMaxHops; ++hop) {
        const QFileInfo info(chain.last());
        if (!info.isSymLink()) {
            break;
        }
        chain.append(info.symLinkTarget());
    }
    struct stat node {};
    if (::stat(name.toLocal8Bit().constData(), &node) != 0) {
        const int error = errno;
        failure = systemErrorText(error);
        if (systemError) {
            *systemError = error;
        }
        return nullptr;
    }
    if (!S_ISCHR(node.st_mode)) {
        failure = QStringLiteral("not a serial port (not a character device)");
        return nullptr;
    }
    QString refused;
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        sp_port* port = nullptr;
        if (sp_get_port_by_name(it->toLocal8Bit().constData(), &port) == SP_OK && port) {
            return port;
        }
        if (refused.isEmpty()) {
            refused = SerialPortError::last().message();
        }
    }
    failure = QStringLiteral("not a serial port the system lists (%1)")
                  .arg(refused.isEmpty() ? QStringLiteral("unknown device") : refused);
    if (libraryRefused) {
        *libraryRefused = true;
    }
    return nullptr;
}

}  // namespace

void SerialInterface::quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { sp_set_debug_handler(nullptr); });
}

SerialInterface::SerialInterface(SerialSettings settings, QObject* parent)
    : CommInterface(parent),
      _settings(std::move(settings)),
      _console(makeConsoleLogger("SerialInterface")) {
    quietLibrary();
    // A handle by name, nothing opened; connect takes a fresh one anyway.
    QString failure;
    _serialPort = portHandleFor(_settings.portName, failure);
}

SerialInterface::~SerialInterface() {
    stopWorker();
    if (_serialPort && isConnected()) {
        sp_close(_serialPort);
    }
    releasePort();
}

QCoro::Task<bool> SerialInterface::connect(ConnectionErrorCallback onError) {
    if (isConnected()) {
        co_return true;
    }
    stopWorker();
    releasePort();
    _readPaused = false;  // a consumer still behind pauses the new link again
    const QByteArray name = _settings.portName.toLocal8Bit();
    QString failure;
    int systemError = 0;
    bool libraryRefused = false;
    _serialPort = portHandleFor(_settings.portName, failure, &systemError, &libraryRefused);
    if (!_serialPort && libraryRefused) {
        if (openAsTerminal(failure, failure, systemError)) {
            co_return true;
        }
    }
    if (!_serialPort) {
        _console->error("Cannot get serial port {}: {}", portText(_settings.portName).toStdString(),
                        failure.toStdString());
        // The system's own error keeps its code, as an error from opening does.
        if (systemError != 0) {
            onError(SerialPortError(systemError, failure),
                    QStringLiteral("SerialInterface::connect"));
        } else {
            onError(LinkError(failure), QStringLiteral("SerialInterface::connect"));
        }
        co_return false;
    }
    if (sp_open(_serialPort, SP_MODE_READ_WRITE) != SP_OK) {
        const SerialPortError error = SerialPortError::last();
        _console->error("Cannot open serial port {}: {}", name.constData(), error.what());
        onError(error, QStringLiteral("SerialInterface::connect"));
        releasePort();
        co_return false;
    }
    if (!configure()) {
        // A port that opened but refused its settings is closed again, so
        // nothing keeps it busy and the connector sees a plain failure.
        const SerialPortError error = SerialPortError::last();
        _console->error("Cannot configure serial port {}: {}", name.constData(), error.what());
        sp_close(_serialPort);
        releasePort();
        onError(error, QStringLiteral("SerialInterface::connect"));
        co_return false;
    }
    co_return true;
}

bool SerialInterface::openAsTerminal(const QString& refused, QString& failure, int& systemError) {
    QString cause;
    _terminalFd = TerminalDevice::open(_settings, cause, systemError);
    if (_terminalFd >= 0) {
        _console->info("Serial port {} is not one libserialport takes ({}); opened as a terminal",
                       portText(_settings.portName).toStdString(), refused.toStdString());
        return true;
    }
    failure = cause;
    return false;
}

bool SerialInterface::configure() {
    if (sp_new_config(&_config) != SP_OK) {
        _config = nullptr;
        return false;
    }
    // DTR/DSR first, then none: leaves DTR driven on and RTS as it was.
    return sp_set_config_flowcontrol(_config, SP_FLOWCONTROL_DTRDSR) == SP_OK &&
           sp_set_config_flowcontrol(_config, SP_FLOWCONTROL_NONE) == SP_OK &&
           sp_set_config_stopbits(_config, _settings.stopBits) == SP_OK &&
           sp_set_config_parity(_config, static_cast<sp_parity>(_settings.parity)) == SP_OK &&
           sp_set_config_bits(_config, _settings.dataBits) == SP_OK &&
           sp_set_config_baudrate(_config, _settings.baudrate) == SP_OK &&
           sp_set_config(_serialPort, _config) == SP_OK &&
           sp_flush(_serialPort, SP_BUF_BOTH) == SP_OK;
}

void SerialInterface::releasePort() {
    TerminalDevice::close(_terminalFd);
    _terminalFd = -1;
    if (_config) {
        sp_free_config(_config);
        _config = nullptr;
    }
    if (_serialPort) {
        sp_free_port(_serialPort);
        _serialPort = nullptr;
    }
}

bool SerialInterface::isConnected() const {
    if (_terminalFd >= 0) {
        return true;
    }
    if (!_serialPort) {
        return false;
    }
    int fd = -1;
    return sp_get_port_handle(_serialPort, &fd) == SP_OK && fd > 0;
}

unsigned SerialInterface::writeTimeoutMs(std::size_t bytes) const {
    // Start bit, data bits, a parity bit the port may add, stop bits; bytes
    // still queued from earlier writes go out first.
    const int bitsPerByte = 2 + _settings.dataBits + _settings.stopBits;
    const int queued = _terminalFd >= 0 ? TerminalDevice::outputWaiting(_terminalFd)
                                        : sp_output_waiting(_serialPort);
    const double total = double(bytes) + double(std::max(queued, 0));
    const double lineMs = total * bitsPerByte * 1000.0 / double(std::max(_settings.baudrate, 1));
    return unsigned(std::min(std::ceil(lineMs), 3'600'000.0)) + kWriteMarginMs;
}

qint64 SerialInterface::pendingWriteBytes() const {
    // What the driver still holds in its output queue.
    if (_terminalFd >= 0) {
        return TerminalDevice::outputWaiting(_terminalFd);
    }
    return isConnected() ? std::max(int(sp_output_waiting(_serialPort)), 0) : 0;
}

bool SerialInterface::write(QByteArrayView bytes) {
    if (!isConnected() || bytes.isEmpty()) {
        return false;
    }
    // Bounded by what the bytes take at the baud rate: a device that stops
    // reading (flow control held, a stuck adapter) must not hold the loop.
    const unsigned timeoutMs = writeTimeoutMs(std::size_t(bytes.size()));
    const bool terminal = _terminalFd >= 0;
    const int written =
        terminal ? TerminalDevice::write(_terminalFd, bytes.data(), size_t(bytes.size()), timeoutMs)
                 : sp_blocking_write(_serialPort, bytes.data(), size_t(bytes.size()), timeoutMs);
    if (written < 0) {
        const QString error = terminal ? TerminalDevice::errorText(errno)
                                       : QString::fromUtf8(SerialPortError::last().what());
        _console->error("Cannot write to Serial Port: {} {}", written, error.toStdString());
        return false;
    }
    if (written < bytes.size()) {
        _console->error(
            "Cannot write to Serial Port: timed out after {} ms, {} of {} bytes written", timeoutMs,
            written, bytes.size());
        // What is stuck in the output queue would make closing the port wait for it.
        if (terminal) {
            TerminalDevice::dropOutput(_terminalFd);
        } else {
            sp_flush(_serialPort, SP_BUF_OUTPUT);
        }
        return false;
    }
    return true;
}

void SerialInterface::listen() {
    _streamOpen = true;
    if (isConnected() && !_worker.joinable()) {
        startWorker();
    }
}

void SerialInterface::cancelListen() {
    stopWorker();
    _streamOpen = false;
}

void SerialInterface::setReadingPaused(bool paused) {
    if (_readPaused.exchange(paused) == paused) {
        return;
    }
    // Either way the worker's wait ends, so that it takes up the new state
    // at once; paused, it waits on the wake-up pipe alone.
    if (_wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto ignored = ::write(_wakePipe[1], &byte, 1);
    }
}

void SerialInterface::startWorker() {
    _stopWorker = false;
    _workerEnded = false;
    const unsigned generation = ++_generation;
    const PortRef port{_serialPort, _terminalFd};
    auto inbox = std::make_shared<Inbox>();
    _inbox = inbox;
    if (::pipe(_wakePipe) != 0) {
        _wakePipe[0] = _wakePipe[1] = -1;
    } else {
        for (const int fd : _wakePipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    const int wakeFd = _wakePipe[0];
    _worker = std::thread([this, port, generation, wakeFd, inbox = std::move(inbox)] {
        nameThisThread("serial reader");
        readLoop(port, generation, wakeFd, inbox);
    });
}

void SerialInterface::stopWorker() {
    if (_worker.joinable()) {
        _stopWorker = true;
        // Wakes the worker's wait at once instead of after its time-out.
        if (_wakePipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto ignored = ::write(_wakePipe[1], &byte, 1);
        }
        _worker.join();
    }
    for (int& fd : _wakePipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

// Worker thread: shares only the port handle with the loop. Waits on the port
// and the wake-up pipe together, so a stop needs no time-out to be seen.
void SerialInterface::readLoop(PortRef port, unsigned generation, int wakeFd,
                               const std::shared_ptr<Inbox>& inbox) {
    int portFd = port.terminalFd;
    if (portFd < 0 && (sp_get_port_handle(port.port, &portFd) != SP_OK || portFd < 0)) {
        postError(QString::fromUtf8(SerialPortError::last().what()), inbox, generation);
        _workerEnded = true;
        return;
    }
    int idleWakes = 0;
    std::vector<char> buffer(kReadBytes);
    while (!_stopWorker) {
        if (_readPaused) {
            wakeIfDue(inbox, generation, true);  // what was read before the pause is the loop's
            // Until resumed or stopped, both of which write to the pipe.
            _workerPaused = true;
            pollfd wake{wakeFd, POLLIN, 0};
            ::poll(&wake, wakeFd >= 0 ? 1 : 0, wakeFd >= 0 ? kWaitTimeoutMs : 20);
            drainWakePipe(wakeFd);
            idleWakes = 0;
            continue;
        }
        _workerPaused = false;
        const auto started = std::chrono::steady_clock::now();
        // While a hand-over waits for its gap, a fast sender's port is still
        // read as data comes, so the driver's buffer never holds it back; a
        // slow one's bytes wait in the driver. The wait ends when the gap has
        // passed.
        const auto deferred = deferral(inbox);
        int timeoutMs = kWaitTimeoutMs;
        const bool hold = deferred && deferred->holdUntil;
        if (deferred) {
            const auto until = hold ? *deferred->holdUntil : deferred->due;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - started).count();
            timeoutMs = int(std::clamp<qint64>(left, 0, kWaitTimeoutMs));
        }
        pollfd waits[2] = {{portFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        pollfd* const waitOn = hold ? &waits[1] : &waits[0];
        const nfds_t count = (hold ? 0 : 1) + (wakeFd >= 0 ? 1 : 0);
        if (::poll(waitOn, count, timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            postError(
                QStringLiteral("cannot wait on the serial port: %1").arg(systemErrorText(errno)),
                inbox, generation);
            break;
        }
        if (_stopWorker) {
            break;
        }
        const bool woken = wakeFd >= 0 && (waits[1].revents & POLLIN) != 0;
        if (woken) {
            drainWakePipe(wakeFd);  // a resume that came before the pause was seen
        }
        const int got = readWaiting(port, generation, inbox, buffer);
        if (got < 0) {
            break;
        }
        wakeIfDue(inbox, generation, false);
        if (got > 0 || deferred) {
            idleWakes = 0;
            continue;
        }
        // Nothing to read: a time-out, or a line that hung up and wakes the
        // wait at once forever. The latter ends the worker, it must not spin.
        const auto waited = std::chrono::steady_clock::now() - started;
        const bool early = !woken && waited < std::chrono::milliseconds(kWaitTimeoutMs / 2);
        idleWakes = early ? idleWakes + 1 : 0;
        const bool hungUp = (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (early && (hungUp || idleWakes >= kIdleWakeLimit)) {
            postError(QStringLiteral("the serial port hung up"), inbox, generation);
            break;
        }
    }
    _workerPaused = false;
    if (_stopWorker) {
        // What arrived before the stop still belongs to the stream, even when
        // the stop came before the first wait.
        while (readWaiting(port, generation, inbox, buffer) == int(buffer.size())) {
        }
    }
    wakeIfDue(inbox, generation, true);
    _workerEnded = true;
}

// Worker thread: reads what is waiting, up to the buffer's size, into the
// worker's own buffer and hands it over, where it joins the block being
// gathered (so a burst allocates per block, not per read). Returns the count
// read, or -1 after posting an error.
int SerialInterface::readWaiting(PortRef port, unsigned generation,
                                 const std::shared_ptr<Inbox>& inbox, std::vector<char>& buffer) {
    const bool terminal = port.terminalFd >= 0;
    auto lastError = [terminal] {
        return terminal ? TerminalDevice::errorText(errno)
                        : QString::fromUtf8(SerialPortError::last().what());
    };
    // Asking first keeps the read to what the line discipline holds: a longer
    // read would wait for the driver to move in more.
    const int waiting =
        terminal ? TerminalDevice::inputWaiting(port.terminalFd) : sp_input_waiting(port.port);
    if (waiting <= 0) {
        if (waiting < 0) {
            postError(lastError(), inbox, generation);
        }
        return waiting < 0 ? -1 : 0;
    }
    const std::size_t size = std::min(buffer.size(), std::size_t(waiting));
    const int got = terminal ? TerminalDevice::readSome(port.terminalFd, buffer.data(), size)
                             : sp_nonblocking_read(port.port, buffer.data(), size);
    if (got < 0) {
        postError(lastError(), inbox, generation);
        return -1;
    }
    if (got > 0) {
        handOver(QByteArrayView(buffer.data(), got), inbox, generation);
    }
    return got;
}

// Worker thread.
void SerialInterface::handOver(QByteArrayView chunk, const std::shared_ptr<Inbox>& inbox,
                               unsigned generation) {
    const auto size = quint64(chunk.size());
    const auto now = std::chrono::steady_clock::now();
    bool wake = false;
    {
        const std::lock_guard lock(inbox->mutex);
        auto& blocks = inbox->blocks;
        if (!blocks.empty() && blocks.back().size() + chunk.size() <= kHandOverBytes) {
            blocks.back().append(chunk);
        } else {
            blocks.emplace_back(chunk.toByteArray());
        }
        inbox->bytesSinceWake += chunk.size();
        if (!inbox->wakePending && !inbox->wakeDeferred) {
            if (now - inbox->lastWake >= kHandOverGap) {
                wake = true;
                inbox->wakePending = true;
                inbox->woke(now);
            } else {
                inbox->wakeDeferred = true;  // readLoop wakes the loop once the gap has passed
            }
        }
    }
    if (wake) {
        wakeLoop(inbox, generation);
    }
    _readBytes += size;
    ++_reads;
}

void SerialInterface::postError(QString error, const std::shared_ptr<Inbox>& inbox,
                                unsigned generation) {
    bool wake = false;
    {
        const std::lock_guard lock(inbox->mutex);
        if (!inbox->error) {
            inbox->error = std::move(error);
        }
        wake = !inbox->wakePending;
        inbox->wakePending = true;
        inbox->wakeDeferred = false;  // this wake-up carries the data before the error
    }
    if (wake) {
        wakeLoop(inbox, generation);
    }
}

void SerialInterface::postDone(const std::shared_ptr<Inbox>& inbox, unsigned generation) {
    bool wake = false;
    {
        const std::lock_guard lock(inbox->mutex);
        inbox->done = true;
        wake = !inbox->wakePending;
        inbox->wakePending = true;
        inbox->wakeDeferred = false;
    }
    if (wake) {
        wakeLoop(inbox, generation);
    }
}

std::optional<SerialInterface::Deferral> SerialInterface::deferral(
    const std::shared_ptr<Inbox>& inbox) {
    using std::chrono::microseconds;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(inbox->mutex);
    const auto due = inbox->lastWake + kHandOverGap;
    // Data read now would wait for `due` anyway; after it, the first data goes at once.
    const bool inGap = inbox->wakeDeferred || now < due;
    if (!inGap) {
        return std::nullopt;
    }
    const qint64 span = std::chrono::duration_cast<microseconds>(now - inbox->wakeBefore).count();
    const qint64 gap = std::chrono::duration_cast<microseconds>(kHandOverGap).count();
    const qint64 bytes = inbox->bytesBeforeWake + inbox->bytesSinceWake;
    const bool slow = span > 0 && bytes * gap < kGapHoldBytes * span;
    if (slow) {
        return Deferral{due, std::min(due, now + kGapHoldLimit)};
    }
    if (inbox->wakeDeferred) {
        return Deferral{due, std::nullopt};
    }
    return std::nullopt;
}

void SerialInterface::wakeIfDue(const std::shared_ptr<Inbox>& inbox, unsigned generation,
                                bool now) {
    const auto at = std::chrono::steady_clock::now();
    bool wake = false;
    {
        const std::lock_guard lock(inbox->mutex);
        if (!inbox->wakeDeferred || (!now && at - inbox->lastWake < kHandOverGap)) {
            return;
        }
        inbox->wakeDeferred = false;
        wake = !inbox->wakePending;
        inbox->wakePending = true;
        inbox->woke(at);
    }
    if (wake) {
        wakeLoop(inbox, generation);
    }
}

void SerialInterface::wakeLoop(const std::shared_ptr<Inbox>& inbox, unsigned generation) {
    ++_handOvers;
    QMetaObject::invokeMethod(
        this, [this, inbox, generation] { takeHandOver(inbox, generation); }, Qt::QueuedConnection);
}

// One item per turn of the loop, so a backlog after a stall is taken in
// pieces with input and painting in between. The wake-up stays pending
// until the inbox is empty, so the order of the items is kept.
void SerialInterface::takeHandOver(const std::shared_ptr<Inbox>& inbox, unsigned generation) {
    QByteArray block;
    std::optional<QString> error;
    bool done = false;
    bool more = false;
    {
        const std::lock_guard lock(inbox->mutex);
        if (!inbox->blocks.empty()) {
            block = std::move(inbox->blocks.front());
            inbox->blocks.pop_front();
        } else if (inbox->error) {
            error = std::move(inbox->error);
            inbox->error.reset();
        } else {
            done = std::exchange(inbox->done, false);
        }
        more = !inbox->blocks.empty() || inbox->error || inbox->done;
        inbox->wakePending = more;
    }
    if (more) {
        wakeLoop(inbox, generation);
    }
    if (!_streamOpen || generation != _generation) {
        return;
    }
    if (!block.isEmpty()) {
        emit rxData(block);
    } else if (error) {
        emit rxError(*error);
    } else if (done) {
        _streamOpen = false;
        emit rxDone();
    }
}

QCoro::Task<> SerialInterface::disconnect() {
    stopWorker();
    if (_streamOpen) {
        // Behind what the worker read, so the end comes last.
        if (!_inbox) {
            _inbox = std::make_shared<Inbox>();
        }
        postDone(_inbox, _generation);
    }
    if (_terminalFd >= 0 && ::close(std::exchange(_terminalFd, -1)) != 0) {
        _console->error("Cannot close Serial Port: {}",
                        TerminalDevice::errorText(errno).toStdString());
    }
    if (_serialPort) {
        int fd = -1;
        if (sp_get_port_handle(_serialPort, &fd) == SP_OK && fd > 0) {
            if (const sp_return result = sp_close(_serialPort); result != SP_OK) {
                _console->error("Cannot close Serial Port: {} {}", int(result),
                                SerialPortError::last().what());
            }
        }
    }
    releasePort();
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
}

}  // namespace quillon
