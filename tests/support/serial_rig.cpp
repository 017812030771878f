/*
 * Plays the device's end of a pseudo-terminal pair and gives the slave end a serial port's name in
 * /dev, with a matching entry in the scratch sysfs folder. The constructor checks the environment,
 * opens the pair, then makes the sysfs link and the /dev link; the first step that fails leaves
 * its reason in _error and ends the setup. Bytes from the program collect in _received through
 * drain(), which the sending calls, received() and unplug() share. unplug() closes both ends but
 * leaves the links, so that replug() can point the same name at a new pair.
 */
#include "support/serial_rig.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// Keeps the names of several rigs in one process apart: with tag 4711 the first port is
// ttyQL4711x1, the second ttyQL4711x2.
std::atomic<int> gPortCounter{0};

// Reads errno, so it has to run straight after the failing call, before another call can change
// it.
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString SerialRig::unavailableReason() {
    const QByteArray reason = qgetenv("QUILLON_SERIAL_RIG_UNAVAILABLE");
    if (!reason.isEmpty()) {
        return QString::fromLocal8Bit(reason);
    }
    if (qgetenv("QUILLON_SERIAL_RIG_TAG").isEmpty() ||
        qgetenv("QUILLON_SERIAL_RIG_SYSFS").isEmpty()) {
        return QStringLiteral("the test was not started through serial_rig_launch.sh");
    }
    return {};
}

SerialRig::SerialRig() {
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        _error = reason;
        return;
    }
    if (!openPair()) {
        return;
    }
    const QString name = QStringLiteral("ttyQL%1x%2")
                             .arg(QString::fromLocal8Bit(qgetenv("QUILLON_SERIAL_RIG_TAG")))
                             .arg(++gPortCounter);
    _portName = QStringLiteral("/dev/") + name;
    const QString sysfs = QString::fromLocal8Bit(qgetenv("QUILLON_SERIAL_RIG_SYSFS"));
    _sysLink = sysfs + QLatin1Char('/') + name;
    // libserialport reads this link; its target only has to look like a device.
    const QByteArray target =
        QByteArrayLiteral("../../devices/platform/quillon-rig/tty/") + name.toLocal8Bit();
    if (::symlink(target.constData(), _sysLink.toLocal8Bit().constData()) != 0) {
        _error = systemError("symlink in the scratch /sys/class/tty");
        // Cleared so that removeFromSystem() does not unlink an entry this rig did not make.
        _sysLink.clear();
        return;
    }
    if (::symlink(_slavePath.toLocal8Bit().constData(), _portName.toLocal8Bit().constData()) != 0) {
        _error = systemError("symlink in /dev");
        return;
    }
    // Set only once the link exists: removeFromSystem() unlinks what it names, and replug() takes
    // an empty value as having no name to restore.
    _devLink = _portName;
}

// Overwrites both descriptors without closing them, so neither may be open on entry: the
// constructor starts from -1, and replug() calls unplug() first.
bool SerialRig::openPair() {
    char slavePath[256] = {};
    if (::openpty(&_master, &_slave, slavePath, nullptr, nullptr) != 0) {
        _error = systemError("openpty");
        return false;
    }
    _slavePath = QString::fromLocal8Bit(slavePath);
    ::fcntl(_master, F_SETFL, ::fcntl(_master, F_GETFL) | O_NONBLOCK);
    // Programs the test starts must not inherit the device's side: a copy of
    // the master held elsewhere would keep the port from hanging up on unplug.
    ::fcntl(_master, F_SETFD, ::fcntl(_master, F_GETFD) | FD_CLOEXEC);
    ::fcntl(_slave, F_SETFD, ::fcntl(_slave, F_GETFD) | FD_CLOEXEC);
    // Start from settings the program must change: 9600 baud, raw. (7 bits are
    // asked for too, but a pseudo-terminal always keeps 8, so only the speed
    // shows whether a program set the port up.)
    termios line{};
    ::tcgetattr(_slave, &line);
    ::cfmakeraw(&line);
    // The character size is a field of several bits, so the old value is masked out before CS7
    // goes in.
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7;
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    ::tcsetattr(_slave, TCSANOW, &line);
    return true;
}

bool SerialRig::replug() {
    unplug();
    // Comes after unplug(), whose last drain() would otherwise put the old device's bytes back
    // into the record.
    _received.clear();
    if (!openPair() || _devLink.isEmpty()) {
        return false;
    }
    // The new slave may have another number under /dev/pts, and symlink() refuses a name that
    // exists, so the old link has to go first.
    const QByteArray link = _devLink.toLocal8Bit();
    ::unlink(link.constData());
    if (::symlink(_slavePath.toLocal8Bit().constData(), link.constData()) != 0) {
        _error = systemError("symlink in /dev");
        return false;
    }
    return true;
}

SerialRig::~SerialRig() {
    removeFromSystem();
    unplug();
}

void SerialRig::removeFromSystem() {
    if (!_devLink.isEmpty()) {
        ::unlink(_devLink.toLocal8Bit().constData());
        _devLink.clear();
    }
    if (!_sysLink.isEmpty()) {
        ::unlink(_sysLink.toLocal8Bit().constData());
        _sysLink.clear();
    }
}

void SerialRig::unplug() {
    if (_master >= 0) {
        // Bytes the program sent but nobody read yet are lost once the master closes, so they are
        // taken into _received first.
        drain();
        ::close(_master);
        _master = -1;
    }
    if (_slave >= 0) {
        ::close(_slave);
        _slave = -1;
    }
}

// Returns once all bytes are taken or an error occurs, and does not run the event loop meanwhile.
// Send more than the port's queue holds only while another thread or process reads the port.
bool SerialRig::write(QByteArrayView bytes) {
    if (_master < 0) {
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(_master, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // The non-blocking master reports a full queue as EAGAIN. Emptying the other
                // direction while waiting lets a program that is stuck in its own write get on and
                // read.
                drain();
                ::usleep(1000);
                continue;
            }
            return false;
        }
        // A write may take only part: if 4000 of 5000 bytes go in, the next round sends the
        // remaining 1000 from offset 4000.
        done += n;
    }
    return true;
}

qsizetype SerialRig::writeSome(QByteArrayView bytes) {
    if (_master < 0) {
        return -1;
    }
    if (bytes.isEmpty()) {
        return 0;
    }
    const ssize_t n = ::write(_master, bytes.data(), size_t(bytes.size()));
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) {
            drain();
            // Zero means "try again later", which waitWritable() can wait for; -1 means that
            // trying again is no use.
            return 0;
        }
        return -1;
    }
    return n;
}

bool SerialRig::waitWritable(int timeoutMs) {
    if (_master < 0) {
        return false;
    }
    pollfd wait{_master, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, timeoutMs);
    // poll() can also report an error or a hang-up that was not asked for, so a positive count
    // alone does not prove there is room.
    return ready > 0 && (wait.revents & POLLOUT) != 0;
}

void SerialRig::drain() {
    if (_master < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(_master, buffer, sizeof buffer);
        // Relies on the master being non-blocking: with nothing left, read() gives -1 and the loop
        // ends instead of hanging.
        if (n <= 0) {
            return;
        }
        _received.append(buffer, n);
    }
}

int SerialRig::waitingAtPort() const {
    int waiting = -1;
    if (_slave < 0 || ::ioctl(_slave, TIOCINQ, &waiting) != 0) {
        return -1;
    }
    return waiting;
}

// The reference is to the live record, which later calls extend and replug() empties; copy it to
// keep a snapshot.
const QByteArray& SerialRig::received() {
    drain();
    return _received;
}

bool SerialRig::waitForReceived(qsizetype bytes, int timeoutMs) {
    // Each check drains the port again, and the event loop runs in between, so a program on this
    // same thread can send while the test waits.
    return waitUntil([&] { return received().size() >= bytes; }, timeoutMs);
}

std::optional<termios> SerialRig::lineSettings() const {
    termios line{};
    if (_slave < 0 || ::tcgetattr(_slave, &line) != 0) {
        return std::nullopt;
    }
    return line;
}

bool SerialRig::setQuietHangUp(bool quiet) {
    // Looked up by name at run time, so the test links and runs without the shim. The switch is
    // one for the whole process and stays set until it is changed back.
    auto* flag = static_cast<volatile int*>(::dlsym(RTLD_DEFAULT, "quillon_rig_quiet_hangup"));
    if (!flag) {
        return false;
    }
    *flag = quiet ? 1 : 0;
    return true;
}

// The shim compares the raw speed code for every tcsetattr() in the process, the rig's own
// included: with B115200 refused, setLineSettings() at that speed returns false too.
bool SerialRig::refuseSpeed(speed_t speed) {
    auto* refused =
        static_cast<volatile unsigned*>(::dlsym(RTLD_DEFAULT, "quillon_rig_refused_speed"));
    if (!refused) {
        return false;
    }
    *refused = unsigned(speed);
    return true;
}

int SerialRig::openCount() const {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because these entries lead to character devices, which QDir does not
    // count as ordinary files.
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
        if (entry.toInt() != _slave && QFile::symLinkTarget(fds.filePath(entry)) == _slavePath) {
            ++count;
        }
    }
    return count;
}

bool SerialRig::setLineSettings(const termios& line) {
    return _slave >= 0 && ::tcsetattr(_slave, TCSANOW, &line) == 0;
}

}  // namespace quillon::test
