#include "device/comm/serial_interface.h"

#include "core/logging_notifier.h"
#include "device/comm/serial_port_error.h"

#include <QPointer>

#include <QCoro/QCoroTimer>

#include <libserialport.h>
#include <poll.h>

#include <chrono>

namespace quillon {

namespace {

constexpr unsigned kWaitTimeoutMs = 500;
// Wake-ups with nothing to read, each far shorter than the wait time-out, in a
// row: the port keeps signalling without data, which only a dead line does.
constexpr int kIdleWakeLimit = 50;

QString portText(const QString& name) {
    return name.isEmpty() ? QStringLiteral("<none>") : name;
}

// Whether the port's descriptor reports a hang-up or an error right now.
bool portHungUp(sp_port* port) {
    int fd = -1;
    if (sp_get_port_handle(port, &fd) != SP_OK || fd < 0) {
        return true;
    }
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0) {
        return false;
    }
    return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

SerialInterface::SerialInterface(SerialSettings settings, QObject* parent)
    : CommInterface(parent),
      _settings(std::move(settings)),
      _console(makeConsoleLogger("SerialInterface")) {
    // A handle by name, nothing opened; connect takes a fresh one anyway.
    if (sp_get_port_by_name(_settings.portName.toLocal8Bit().constData(), &_serialPort) != SP_OK) {
        _serialPort = nullptr;
    }
}

SerialInterface::~SerialInterface() {
    stopWorker();
    if (isConnected()) {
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
    const QByteArray name = _settings.portName.toLocal8Bit();
    if (sp_get_port_by_name(name.constData(), &_serialPort) != SP_OK) {
        _serialPort = nullptr;
        const SerialPortError error = SerialPortError::last();
        _console->error("Cannot get serial port {}: {}", portText(_settings.portName).toStdString(),
                        error.what());
        onError(LinkError(QStringLiteral("no serial port named %1: %2")
                              .arg(portText(_settings.portName), error.message())),
                QStringLiteral("SerialInterface::connect"));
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
    if (!_serialPort) {
        return false;
    }
    int fd = -1;
    return sp_get_port_handle(_serialPort, &fd) == SP_OK && fd > 0;
}

bool SerialInterface::write(QByteArrayView bytes) {
    if (!isConnected() || bytes.isEmpty()) {
        return false;
    }
    // Blocks the loop until everything is written, as a time-out of 0 asks.
    const int written = sp_blocking_write(_serialPort, bytes.data(), size_t(bytes.size()), 0);
    if (written < 0) {
        const SerialPortError error = SerialPortError::last();
        _console->error("Cannot write to Serial Port: {} {}", written, error.what());
        return false;
    }
    return written >= 1;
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

void SerialInterface::startWorker() {
    _stopWorker = false;
    _workerEnded = false;
    const unsigned generation = ++_generation;
    sp_port* port = _serialPort;
    _worker = std::thread([this, port, generation] { readLoop(port, generation); });
}

void SerialInterface::stopWorker() {
    if (_worker.joinable()) {
        _stopWorker = true;
        _worker.join();
    }
}

// Worker thread: shares only the port handle with the loop.
void SerialInterface::readLoop(sp_port* port, unsigned generation) {
    sp_event_set* events = nullptr;
    if (sp_new_event_set(&events) != SP_OK ||
        sp_add_port_events(events, port, sp_event(SP_EVENT_RX_READY | SP_EVENT_ERROR)) != SP_OK) {
        postError(QString::fromUtf8(SerialPortError::last().what()), generation);
        sp_free_event_set(events);
        _workerEnded = true;
        return;
    }
    int idleWakes = 0;
    while (!_stopWorker) {
        const auto started = std::chrono::steady_clock::now();
        if (sp_wait(events, kWaitTimeoutMs) != SP_OK) {
            postError(QString::fromUtf8(SerialPortError::last().what()), generation);
            break;
        }
        if (_stopWorker) {
            break;
        }
        const int waiting = sp_input_waiting(port);
        if (waiting < 0) {
            postError(QString::fromUtf8(SerialPortError::last().what()), generation);
            break;
        }
        if (waiting > 0) {
            idleWakes = 0;
            QByteArray chunk(waiting, Qt::Uninitialized);
            const int got = sp_nonblocking_read(port, chunk.data(), size_t(waiting));
            if (got < 0) {
                postError(QString::fromUtf8(SerialPortError::last().what()), generation);
                break;
            }
            if (got > 0) {
                chunk.truncate(got);
                postChunk(std::move(chunk), generation);
            }
            continue;
        }
        // Nothing to read: a time-out, or a line that hung up and wakes the
        // wait at once forever. The latter ends the worker, it must not spin.
        const auto waited = std::chrono::steady_clock::now() - started;
        const bool early = waited < std::chrono::milliseconds(kWaitTimeoutMs / 2);
        idleWakes = early ? idleWakes + 1 : 0;
        if (early && (portHungUp(port) || idleWakes >= kIdleWakeLimit)) {
            postError(QStringLiteral("the serial port hung up"), generation);
            break;
        }
    }
    sp_free_event_set(events);
    _workerEnded = true;
}

void SerialInterface::postChunk(QByteArray chunk, unsigned generation) {
    QMetaObject::invokeMethod(
        this,
        [this, chunk = std::move(chunk), generation] {
            if (_streamOpen && generation == _generation) {
                emit rxData(chunk);
            }
        },
        Qt::QueuedConnection);
}

void SerialInterface::postError(QString error, unsigned generation) {
    QMetaObject::invokeMethod(
        this,
        [this, error = std::move(error), generation] {
            if (_streamOpen && generation == _generation) {
                emit rxError(error);
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<> SerialInterface::disconnect() {
    stopWorker();
    if (_streamOpen) {
        // Queued behind the chunks the worker posted, so the end comes last.
        const unsigned generation = _generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (_streamOpen && generation == _generation) {
                    _streamOpen = false;
                    emit rxDone();
                }
            },
            Qt::QueuedConnection);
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
