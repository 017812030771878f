/*
 * Opens a terminal by path, sets it to raw bytes at the wanted speed and framing, and moves data
 * through the bare file descriptor that the caller keeps. Nothing is stored between calls: open()
 * hands the descriptor out, the other operations take it, and close() must end it. Failures to
 * open, read or write come back as -1, with the cause in errno or, from open(), in its two
 * out-parameters. Because the descriptor is non-blocking, write() does its own waiting with
 * poll().
 */
#include "device/comm/terminal_device.h"

#include "device/comm/serial_settings.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quillon {

namespace {

// The termios speed of a rate the connection settings offer, or B0.
speed_t speedOf(int baudrate) {
    switch (baudrate) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        default:
            return B0;
    }
}

// Any count other than 5, 6 or 7 gives eight bits.
tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

}  // namespace

QString TerminalDevice::errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int TerminalDevice::open(const SerialSettings& settings, QString& failure, int& systemError) {
    systemError = 0;
    const speed_t speed = speedOf(settings.baudrate);
    // B0 marks a rate missing from the table; in termios it asks for a hang-up, so it must not
    // reach the port. systemError stays 0 here.
    if (speed == B0) {
        failure = QStringLiteral("the baud rate %1 is not supported").arg(settings.baudrate);
        return -1;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd = ::open(QFile::encodeName(settings.portName).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        systemError = errno;
        failure = errorText(systemError);
        return -1;
    }
    termios mode{};
    if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) {
        // errno is copied first, because the close() below may overwrite it.
        systemError = errno;
        failure = QStringLiteral("not a terminal device (%1)").arg(errorText(systemError));
        ::close(fd);
        return -1;
    }
    // Raw bytes both ways; parity stays as the port has it.
    const tcflag_t parity = mode.c_cflag & (PARENB | PARODD);
    ::cfmakeraw(&mode);
    // cfmakeraw() has set eight bits and cleared parity, so the wanted size and the saved parity
    // are put in after it.
    mode.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    mode.c_cflag |= characterSize(settings.dataBits) | CLOCAL | CREAD | parity;
    if (settings.stopBits == 2) {
        mode.c_cflag |= CSTOPB;
    }
    mode.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero, a read returns at once even when nothing is waiting.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (::cfsetispeed(&mode, speed) != 0 || ::cfsetospeed(&mode, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &mode) != 0) {
        systemError = errno;
        failure = QStringLiteral("cannot configure the terminal (%1)").arg(errorText(systemError));
        ::close(fd);
        return -1;
    }
    // DTR on where there are modem lines; a pseudo-terminal has none.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

void TerminalDevice::close(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

int TerminalDevice::inputWaiting(int fd) {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

int TerminalDevice::outputWaiting(int fd) {
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

// An interrupted read is repeated, and EAGAIN becomes 0, so having nothing to read is not an
// error.
int TerminalDevice::readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) {
            return int(got);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// A count below `size` means the time ran out, and the rest starts at data + count. The deadline
// is checked when a write makes no progress, so even a zero time-out sends what fits at once.
int TerminalDevice::write(int fd, const char* data, std::size_t size, unsigned timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put > 0) {
            done += std::size_t(put);
            continue;
        }
        if (put < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        // Rounded up, so 0.4 ms left becomes a 1 ms wait and not 0, which would end the loop
        // early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd room{fd, POLLOUT, 0};
        if (::poll(&room, 1, int(left)) < 0 && errno != EINTR) {
            return -1;
        }
        // poll() reports these conditions in revents without setting errno, so EIO is supplied for
        // the caller.
        if (room.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO;
            return -1;
        }
    }
    return int(done);
}

void TerminalDevice::dropOutput(int fd) {
    ::tcflush(fd, TCOFLUSH);
}

}  // namespace quillon
