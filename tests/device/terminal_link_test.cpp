// Serial links to terminal devices libserialport does not take: a
// pseudo-terminal by its /dev/pts path and by a link to it, as socat and
// openpty make them. Real pseudo-terminals; no rig needed.
#include "device/comm/serial_interface.h"
#include "device/comm/serial_port_error.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace quillon::test {
namespace {

// One pseudo-terminal pair; the test holds the master side as the device.
class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[256] = {};
        if (::openpty(&_master, &_slave, name, nullptr, nullptr) == 0) {
            _path = QString::fromLocal8Bit(name);
            ::fcntl(_master, F_SETFL, ::fcntl(_master, F_GETFL) | O_NONBLOCK);
            termios raw{};
            ::tcgetattr(_master, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(_master, TCSANOW, &raw);
        }
    }
    ~PseudoTerminal() {
        closeDevice();
        if (_slave >= 0) {
            ::close(_slave);
        }
    }
    const QString& path() const { return _path; }
    bool ok() const { return _master >= 0; }

    // What the program wrote, once `count` bytes have come.
    QByteArray read(qsizetype count) {
        QByteArray got;
        waitUntil([&] {
            char buffer[512];
            pollfd ready{_master, POLLIN, 0};
            while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
                const ssize_t n = ::read(_master, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                got.append(buffer, n);
            }
            return got.size() >= count;
        });
        return got;
    }
    bool write(const QByteArray& bytes) {
        return ::write(_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // The device side goes away, as a socat bridge that ends.
    void closeDevice() {
        if (_master >= 0) {
            ::close(_master);
            _master = -1;
        }
    }

private:
    int _master = -1;
    int _slave = -1;  // kept open so that the pair lives while the test sets up
    QString _path;
};

class TerminalLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok()) << "no pseudo-terminal here";
        ASSERT_TRUE(dir.isValid());
    }
    bool connect(SerialInterface& link) {
        return QCoro::waitFor(link.connect([this](const std::exception& error, const QString&) {
            errors.append(QString::fromUtf8(error.what()));
        }));
    }

    PseudoTerminal pty;
    QTemporaryDir dir;
    QStringList errors;
};

// By its own path and by a link beside the user's files, as "./ttyV0": each
// opens, and bytes go both ways unchanged.
TEST_F(TerminalLink, APseudoTerminalOpensByItsPathOrALinkToIt) {
    const QString link = dir.filePath(QStringLiteral("ttyV0"));
    ASSERT_TRUE(QFile::link(pty.path(), link));
    const QString relative = QStringLiteral("./ttyV0");
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& port : {pty.path(), link, relative}) {
        SCOPED_TRACE(port.toStdString());
        SerialInterface serial(SerialSettings(port, 115200));
        QSignalSpy data(&serial, &CommInterface::rxData);
        ASSERT_TRUE(connect(serial)) << errors.join("; ").toStdString();
        EXPECT_TRUE(serial.isConnected());
        serial.listen();
        const QByteArray out("REV\r\n\x00\xff", 7);
        ASSERT_TRUE(serial.write(out));
        EXPECT_EQ(pty.read(out.size()), out);

        QByteArray in;
        for (int i = 0; i < 256; ++i) {
            in.append(char(i));
        }
        ASSERT_TRUE(pty.write(in));
        QByteArray got;
        ASSERT_TRUE(waitUntil([&] {
            while (!data.isEmpty()) {
                got += data.takeFirst().at(0).toByteArray();
            }
            return got.size() >= in.size();
        }));
        EXPECT_EQ(got, in);
        QCoro::waitFor(serial.disconnect());
        EXPECT_FALSE(serial.isConnected());
    }
    EXPECT_TRUE(errors.isEmpty());
}

// The device side going away ends the stream with one error, as an unplug.
TEST_F(TerminalLink, TheDeviceSideClosingEndsTheStream) {
    SerialInterface serial(SerialSettings(pty.path(), 115200));
    QSignalSpy lost(&serial, &CommInterface::rxError);
    ASSERT_TRUE(connect(serial));
    serial.listen();
    pty.closeDevice();
    ASSERT_TRUE(waitUntil([&] { return lost.size() == 1; }));
    EXPECT_FALSE(serial.readerRunning());
    QCoro::waitFor(serial.disconnect());
}

// What is not a terminal fails with its real cause.
TEST_F(TerminalLink, APathThatIsNoTerminalNamesTheCause) {
    const QString missing = dir.filePath(QStringLiteral("ttyGone"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), missing));
    struct Case {
        QString port;
        QString cause;
    } cases[] = {
        {QStringLiteral("/dev/null"), QStringLiteral("not a terminal device (")},
        {missing, QStringLiteral("No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        errors.clear();
        SerialInterface serial(SerialSettings(c.port, 115200));
        EXPECT_FALSE(connect(serial));
        EXPECT_FALSE(serial.isConnected());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(c.cause)) << errors.first().toStdString();
    }
}

}  // namespace
}  // namespace quillon::test
