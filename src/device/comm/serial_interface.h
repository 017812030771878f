#pragma once

#include "device/comm/comm_interface.h"
#include "device/comm/serial_settings.h"

#include <spdlog/logger.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

struct sp_port;
struct sp_port_config;

namespace quillon {

// A serial port through libserialport. The interface lives on the event loop
// thread; while listened to, a read worker on a thread of its own waits on the
// port and posts chunks and errors back to the loop in order. The worker is
// woken, stopped and joined before the port is closed. Writes block the loop
// at most for the time their bytes take at the baud rate plus a margin.
class SerialInterface : public CommInterface {
    Q_OBJECT
public:
    explicit SerialInterface(SerialSettings settings, QObject* parent = nullptr);
    ~SerialInterface() override;

    const SerialSettings& settings() const { return _settings; }
    const QString& portName() const { return _settings.portName; }

    QCoro::Task<bool> connect(ConnectionErrorCallback onError) override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override;
    bool write(QByteArrayView bytes) override;

    void listen() override;
    void cancelListen() override;

    // Whether the read worker is still reading (false once it has ended on an error).
    bool readerRunning() const { return _worker.joinable() && !_workerEnded.load(); }

private:
    bool configure();
    void releasePort();
    void startWorker();
    void stopWorker();
    void readLoop(sp_port* port, unsigned generation, int wakeFd);
    int readWaiting(sp_port* port, unsigned generation);
    // How long a write of `bytes` may take before it counts as failed.
    unsigned writeTimeoutMs(std::size_t bytes) const;
    void postChunk(QByteArray chunk, unsigned generation);
    void postError(QString error, unsigned generation);

    const SerialSettings _settings;
    sp_port* _serialPort = nullptr;
    sp_port_config* _config = nullptr;
    bool _streamOpen = false;
    std::thread _worker;
    std::atomic<bool> _stopWorker{false};
    std::atomic<bool> _workerEnded{false};
    int _wakePipe[2] = {-1, -1};  // written by stopWorker, read end watched by the worker
    unsigned _generation = 0;
    std::shared_ptr<spdlog::logger> _console;
};

}  // namespace quillon
