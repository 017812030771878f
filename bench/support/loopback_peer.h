/*
 * Plays the device side of a TCP link inside the benchmark's own process. A listening socket is
 * bound to a port the kernel picks, a helper thread accepts one client there, and buffers queued
 * by the owner are written to it in order. The queue and the stop flag are shared under one mutex,
 * with a condition variable to wake the thread. The destructor stops and joins the thread before
 * it closes the listening socket.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillon::bench {

// A socket listening for one client on a free port of 127.0.0.1.
inline int listenOnLoopback(quint16& port) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 1);
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listening;
}

// A loopback device on a helper thread writing what it is handed to its one
// client, as fast as the socket takes it.
class LoopbackPeer {
public:
    LoopbackPeer() {
        // run() reads _listen without the lock, so the socket must exist before the thread starts.
        _listen = listenOnLoopback(_port);
        _thread = std::thread([this] { run(); });
    }
    ~LoopbackPeer() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        // The notification ends a wait for data; on Linux the shutdown ends a pending accept.
        _wake.notify_all();
        ::shutdown(_listen, SHUT_RDWR);
        _thread.join();
        ::close(_listen);
    }
    quint16 port() const { return _port; }
    void send(QByteArray bytes) {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(bytes));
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
            // _stop is tested first afterwards, so buffers still queued at destruction are
            // dropped.
            _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
            if (_stop) {
                break;
            }
            QByteArray bytes = std::move(_queue.front());
            _queue.pop_front();
            // The write may block on a full socket; holding the lock would then block the owner in
            // send().
            lock.unlock();
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::send(client, bytes.constData() + done,
                                         size_t(bytes.size() - done), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                done += n;
            }
        }
        ::close(client);
    }

    int _listen = -1;
    quint16 _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<QByteArray> _queue;
    bool _stop = false;
};

}  // namespace quillon::bench
