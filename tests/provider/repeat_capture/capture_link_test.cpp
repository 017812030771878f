// Recording the traffic of a real TCP link (a peer on 127.0.0.1) into the
// application folder's "captures" folder: every received line and sent
// command in the export's text, nothing lost across a clear, raw bytes with
// terminal emulation, a failed write that stops only the recording.

#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/capture_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/response_export.h"
#include "provider/view_settings_notifier.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include <memory>

namespace quillon {
namespace {

// A file that cannot be opened reads as empty, so callers can't tell a missing file from an empty
// one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixture joining a full registry to a local TCP peer. The registry is declared last: it is built
// from `platform` and destroyed first, while the message host it points to and the peer still
// exist.
class CaptureLink : public ::testing::Test {
protected:
    CaptureLink() : registry(std::make_unique<Registry>(platform.platform())) {
        registry->read(snackBarProvider)->value()->host = &messages;
        // `stream` ends its lines with a line feed, so the receive ending has to match for each to
        // become one entry.
        comm()->rxLineEnding(LineEnding::lf);
        comm()->autoReconnect(false);
    }

    // Returns once both ends see the connection, so a following peer.send has a client to write
    // to. The settings are not saved.
    void connectToPeer() {
        ASSERT_TRUE(peer.isListening());
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = peer.port();
        QCoro::waitFor(connector()->setConnectionSettings(settings, false));
        QCoro::waitFor(connector()->connect());
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
        ASSERT_TRUE(peer.waitForClient());
    }
    // Streams "line <from>" .. "line <to - 1>" and waits until all are recorded.
    void stream(int from, int to) {
        QByteArray bytes;
        for (int i = from; i < to; ++i) {
            bytes += "line " + QByteArray::number(i) + "\n";
        }
        // Counting from the present size lets `stream` be called again after other lines, or after
        // the collection was cleared.
        const qsizetype before = data()->fullCollection().size();
        ASSERT_TRUE(peer.send(bytes));
        ASSERT_TRUE(test::waitUntil(
            [&] { return data()->fullCollection().size() >= before + (to - from); }, 20000));
    }
    QString capturesDir() const { return platform.documents->appDir() + "captures/"; }
    QStringList captureFiles() const {
        return QDir(capturesDir()).entryList(QDir::Files, QDir::Name);
    }

    DeviceConnector* connector() { return registry->read(connectionProvider); }
    CommSettingsNotifier* comm() { return registry->read(commSettingProvider); }
    ResponseDataNotifier* data() { return registry->read(responseDataProvider); }
    CaptureNotifier* capture() { return registry->read(captureProvider); }

    test::TestPlatform platform;
    test::RecordingHost messages;
    test::TcpPeer peer;
    std::unique_ptr<Registry> registry;
};

TEST_F(CaptureLink, HoldsEveryLineAndCommandFromTheStartInTheExportText) {
    connectToPeer();
    stream(0, 10);  // before the recording: not captured
    ASSERT_TRUE(capture()->startRecording());
    // The 10 lines streamed so far; it serves below as the index of the first entry the capture
    // should hold.
    const qsizetype first = data()->fullCollection().size();
    const QString path = capture()->currentPath();
    EXPECT_TRUE(QRegularExpression(R"(/captures/\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_capture\.txt$)")
                    .match(path)
                    .hasMatch())
        << path.toStdString();
    stream(10, 2000);
    // The sent command takes a place of its own in the collection, hence 3001 entries for 3000
    // received lines.
    QCoro::waitFor(connector()->sendCommand({"rd 1"}));
    stream(2000, 3000);
    capture()->stopRecording();
    EXPECT_FALSE(capture()->isRecording());

    const RespCollection& lines = data()->fullCollection();
    ASSERT_EQ(lines.size(), 3001);
    // The export of the same lines, cut to those since the start.
    const QByteArray all = renderExport(lines, registry->read(viewSettingProvider)->settings());
    const QList<QByteArray> entries = all.split('\n');
    // Entry i of the export belongs to line i, so mid(10) drops just what came before the start.
    // Joining puts line feeds between the entries, and the one added closes the last.
    EXPECT_EQ(readFile(path), entries.mid(first).join('\n') + '\n');
    EXPECT_TRUE(readFile(path).contains("\nCommand: "));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
}

TEST_F(CaptureLink, ClearingTheResponseWindowLosesNothing) {
    connectToPeer();
    ASSERT_TRUE(capture()->startRecording());
    const QString path = capture()->currentPath();
    stream(0, 500);
    data()->clearResponseWindow();  // at once after the lines came, before any hand-over
    stream(500, 600);
    capture()->stopRecording();
    const QList<QByteArray> entries = readFile(path).split('\n');
    ASSERT_EQ(entries.size(), 601);  // and the empty rest after the last line feed
    for (int i = 0; i < 600; ++i) {
        // Each entry has other text before the line, so only its end is compared, and the index
        // shows that none is missing, doubled or out of order.
        ASSERT_TRUE(entries[i].endsWith(" line " + QByteArray::number(i)))
            << i << ": " << entries[i].toStdString();
    }
}

TEST_F(CaptureLink, WithTerminalEmulationTheBytesAreCapturedRawToALog) {
    // Set before the recording starts, because the mode in force at that moment decides the kind
    // of file.
    comm()->terminalEmulation(true);
    connectToPeer();
    ASSERT_TRUE(capture()->startRecording());
    const QString path = capture()->currentPath();
    EXPECT_TRUE(path.endsWith("_capture.log")) << path.toStdString();
    static const char kRaw[] = "\x1b[2J\x1b[1;31mred\x1b[0m\r\nplain \xff\x00 end";
    // The length is given explicitly, since the text holds a zero byte at which a plain C string
    // would end; the 1 taken off is the closing zero.
    const QByteArray raw(kRaw, sizeof kRaw - 1);
    ASSERT_TRUE(peer.send(raw));
    ASSERT_TRUE(
        test::waitUntil([&] { return capture()->currentFileBytes() == raw.size(); }, 10000));
    capture()->stopRecording();
    EXPECT_EQ(readFile(path), raw);
}

TEST_F(CaptureLink, SwitchingTerminalEmulationGoesOnInAFileOfTheOtherKind) {
    connectToPeer();
    ASSERT_TRUE(capture()->startRecording());
    const QString text = capture()->currentPath();
    stream(0, 3);
    comm()->terminalEmulation(true);
    // The path changes as soon as the mode does, before any raw byte has come.
    const QString log = capture()->currentPath();
    EXPECT_TRUE(log.endsWith(".log")) << log.toStdString();
    ASSERT_TRUE(peer.send("raw\n"));
    // The count is that of the current file alone: 4 bytes for "raw\n", without the three lines
    // already in the text file.
    ASSERT_TRUE(test::waitUntil([&] { return capture()->currentFileBytes() == 4; }, 10000));
    capture()->stopRecording();
    EXPECT_EQ(readFile(text).count('\n'), 3);
    EXPECT_EQ(readFile(log), "raw\n");
}

TEST_F(CaptureLink, AFailedWriteStopsTheRecordingWithAMessageAndReceivingGoesOn) {
    connectToPeer();
    ASSERT_TRUE(capture()->startRecording());
    const QString path = capture()->currentPath();
    stream(0, 5);
    // Makes sure the file exists with something in it before its folder is removed, so that the
    // failure hits a recording under way.
    ASSERT_TRUE(test::waitUntil([&] { return capture()->currentFileBytes() > 0; }, 10000));
    // The folder goes away under the recording.
    ASSERT_TRUE(QDir(capturesDir()).removeRecursively());
    // These lines give the recording something to write after the file is gone.
    stream(5, 10);
    ASSERT_TRUE(test::waitUntil([&] { return !capture()->isRecording(); }, 10000));
    EXPECT_EQ(messages.texts,
              QStringList{CaptureNotifier::failureMessage(path, "the file was removed")});
    stream(10, 20);
    // All 20 lines are there, including those that came during and after the failure, so the
    // collection does not depend on the capture.
    EXPECT_EQ(data()->fullCollection().size(), 20);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    // A new recording can start again.
    ASSERT_TRUE(capture()->startRecording());
    stream(20, 21);
    capture()->stopRecording();
    // The first file went with the folder, so the one found now belongs to the second recording,
    // which also had to create the folder again.
    EXPECT_EQ(captureFiles().size(), 1);
}

// Files of this process may grow to `bytes`, with the signal that would end
// it ignored, so a write past the limit fails as a full disk does; undone at
// the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_old);
        // The signal is ignored before the limit is lowered; the other way round, a write in
        // between could end the process.
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _old;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        limit.rlim_cur = bytes;
        _set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undone in reverse: the old limit comes back before the old signal handler does.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }
    bool isSet() const { return _set; }

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
    bool _set = false;
};

TEST_F(CaptureLink, AFailedWriteSaysWhyInTheMessage) {
    connectToPeer();
    ASSERT_TRUE(capture()->startRecording());
    const QString path = capture()->currentPath();
    {
        // The limit holds for all files the process writes, so the block keeps it only until the
        // recording has stopped.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isSet());
        stream(0, 1000);  // about 9 kB
        ASSERT_TRUE(test::waitUntil([&] { return !capture()->isRecording(); }, 10000));
    }
    // The expected reason is the system's own text for the error that a write past the limit
    // gives.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    EXPECT_EQ(messages.texts, QStringList{CaptureNotifier::failureMessage(path, reason)});
    // Ends the test here if there is no message, because the lines below index the first one.
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts[0].contains(path)) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("File too large")) << messages.texts[0].toStdString();
    // What fitted stays on disk.
    const QByteArray kept = readFile(path);
    EXPECT_GT(kept.size(), 0);
    EXPECT_LE(kept.size(), 4096);
}

TEST_F(CaptureLink, PastTheLimitTheCaptureGoesOnInANumberedFile) {
    connectToPeer();
    // Set before the start, so it already holds for the first file. 1000 lines are about 9 kB of
    // text even before what the export puts in front of each, enough for several files.
    capture()->setFileLimit(4096);
    ASSERT_TRUE(capture()->startRecording());
    stream(0, 1000);
    capture()->stopRecording();
    const QStringList files = captureFiles();
    ASSERT_GT(files.size(), 3) << files.join(" ").toStdString();
    QByteArray joined;
    // Name order is capture order: base, _10, _11, ..., _2, ... sorts wrong; go by number.
    const QString first = capturesDir() + files.first();
    for (int n = 1; n <= files.size(); ++n) {
        // The first file carries no number; the continuations count from 2, so n runs up to the
        // number of files found and a gap fails the check below.
        const QString part = n == 1 ? first : CaptureWriter::continuationPath(first, n);
        ASSERT_TRUE(QFile::exists(part)) << part.toStdString();
        joined += readFile(part);
    }
    // A line lost or written twice where one file ends and the next begins would change this
    // total.
    EXPECT_EQ(joined.count('\n'), 1000);
}

TEST_F(CaptureLink, QuittingWritesWhatCameBeforeTheNextHandOver) {
    connectToPeer();
    ASSERT_TRUE(capture()->startRecording());
    const QString path = capture()->currentPath();
    stream(0, 300);
    // Destroys the notifiers without a stopRecording before it, so what is still waiting has to be
    // written on the way out. The accessors read through `registry` and can't be used after this,
    // which is why the path was fetched earlier.
    registry.reset();  // the end of the run
    EXPECT_EQ(readFile(path).count('\n'), 300);
}

}  // namespace
}  // namespace quillon
