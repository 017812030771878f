#pragma once

#include <QString>

#include <cstddef>

namespace quillon {

struct SerialSettings;

// A terminal device that libserialport will not take, reached through the
// system's own calls: a pseudo-terminal (/dev/pts/N) or a link to one, as
// socat and openpty make to bridge a networked reader. libserialport knows
// only ports listed under /sys/class/tty and asks every port for its modem
// lines, which a pseudo-terminal has not; this opens any path that is a
// terminal, in raw mode at the settings' baud rate and framing. The file
// descriptor is non-blocking. Any thread, one descriptor per caller.
class TerminalDevice {
public:
    // The open descriptor, or -1 with `failure` naming the cause and
    // `systemError` its error number (0 when the cause is no system error).
    static int open(const SerialSettings& settings, QString& failure, int& systemError);
    static void close(int fd);

    // Bytes waiting to be read, or -1 (errno set).
    static int inputWaiting(int fd);
    // Bytes still in the output queue; 0 when unknown.
    static int outputWaiting(int fd);
    // Reads what is there without waiting: the count, or -1 (errno set).
    static int readSome(int fd, char* buffer, std::size_t size);
    // Writes all of `data` unless `timeoutMs` passes first: the count
    // written, or -1 on an error (errno set).
    static int write(int fd, const char* data, std::size_t size, unsigned timeoutMs);
    // Drops what waits in the output queue.
    static void dropOutput(int fd);

    // The last system error as text.
    static QString errorText(int error);
};

}  // namespace quillon
