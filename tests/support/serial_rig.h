#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <termios.h>

#include <optional>

namespace quillon::test {

// The device side of a serial link for the real libserialport: a
// pseudo-terminal pair whose slave is listed as /dev/ttyQL<tag>x<n>. Needs the
// process to run under serial_rig_launch.sh (a private mount namespace with a
// scratch /sys/class/tty and the modem-line shim preloaded); unavailableReason()
// says why not otherwise. Writing and reading the master side is what the
// device does; closing it is an unplug. Removes its links when destroyed.
class SerialRig {
public:
    // Empty when the rig can run in this process, else the reason it cannot.
    static QString unavailableReason();

    SerialRig();
    ~SerialRig();
    SerialRig(const SerialRig&) = delete;
    SerialRig& operator=(const SerialRig&) = delete;

    // Empty when the port is set up, else what failed.
    const QString& error() const { return _error; }
    // The name libserialport lists and opens, e.g. "/dev/ttyQL4711x1".
    const QString& portName() const { return _portName; }

    // The device sends.
    bool write(QByteArrayView bytes);
    // The device sends what fits into the port's queue now, without waiting;
    // how many bytes that was, or -1 once unplugged or on an error.
    qsizetype writeSome(QByteArrayView bytes);
    // Waits until the port's queue has room for more of the device's bytes;
    // false on a time-out or once unplugged. For streaming with writeSome.
    bool waitWritable(int timeoutMs);
    // Bytes the device sent that wait in the port's input queue, unread by the program.
    int waitingAtPort() const;

    // Everything the device has received so far.
    const QByteArray& received();
    bool waitForReceived(qsizetype bytes, int timeoutMs = 5000);

    // Closes the device side: the port hangs up under whoever has it open.
    void unplug();
    // Plugs a fresh device in under the same name (after an unplug).
    bool replug();
    // From now on a hung-up port answers "nothing waiting" instead of an
    // error, as some USB serial drivers do. False where the shim is not loaded.
    static bool setQuietHangUp(bool quiet);
    // Line settings asking for this output speed (B115200...) fail from now
    // on; 0 accepts all again. False where the shim is not loaded.
    static bool refuseSpeed(speed_t speed);
    // How many descriptors of this process are open on the port (the rig's own excluded).
    int openCount() const;
    // Takes the port out of the system's list and its name away.
    void removeFromSystem();

    // The line settings of the port as the kernel holds them.
    std::optional<termios> lineSettings() const;
    bool setLineSettings(const termios& line);

    // The pseudo-terminal node the port name leads to, e.g. "/dev/pts/7".
    const QString& slavePath() const { return _slavePath; }

private:
    bool openPair();
    void drain();

    QString _error;
    QString _portName;
    QString _sysLink;
    QString _devLink;
    QString _slavePath;
    int _master = -1;
    int _slave = -1;
    QByteArray _received;
};

}  // namespace quillon::test
