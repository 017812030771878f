/*
 * Runs a command file against a device without a window and turns the outcome into an exit status.
 * The file is read and parsed before the application objects exist, so bad input ends the run
 * without touching settings or link. The registry then supplies the holders for logging, link,
 * received data and sequence. Their signals drive the printing while the event loop runs, and the
 * finished signal sets the status and asks the loop to quit. The order matters: settings become
 * read-only before any holder is read, and handlers are connected before the sequence starts.
 */
#include "app/headless_run.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "core/settings_access.h"
#include "core/platform.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "device/comm/serial_interface.h"
#include "model/command_file.h"
#include "model/line_store_home.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/sequence_notifier.h"
#include "view_logic/sequence_lines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>
#include <exception>

namespace quillon {

namespace {

// Local time of day to the millisecond, without a date.
QByteArray stamp() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
}

// Flushed after each line, so a program reading the output through a pipe gets it at once instead
// of when the buffer fills.
void printLine(FILE* stream, const QByteArray& text) {
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Received bytes as readable UTF-8: Latin-1 text, control bytes as \xNN.
QByteArray printable(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Plain char may be signed, and a byte such as 0xE9 would then be negative and pass the
        // test for control codes. As unsigned it is 233 and becomes é, while 0x1B becomes the four
        // characters \x1b.
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7F) {
            text += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        } else {
            text += QChar(code);
        }
    }
    return text.toUtf8();
}

// Messages meant for the window's message bar: the errors go to standard error.
class StderrMessages : public MessageHost {
public:
    void showMessage(const QString& text, MessageKind kind) override {
        // Other kinds are dropped. Only the newest error is kept, for runHeadless to print as the
        // reason when the link fails.
        if (kind == MessageKind::error) {
            last = text;
        }
    }
    QString last;
};

// Splits received bytes into lines at line feeds for printing, where the
// line assembly does not run (terminal emulation on).
class RawLines {
public:
    // A line may span several chunks, so the rest stays pending between calls: "ab\r\ncd" prints
    // "ab" and keeps "cd" until its line feed comes. Carriage returns are dropped wherever they
    // stand.
    void feed(QByteArrayView chunk) {
        for (const char byte : chunk) {
            if (byte == '\n') {
                flush();
            } else if (byte != '\r') {
                _pending += byte;
            }
        }
    }
    // Prints even when nothing is pending, so an empty received line still shows; a caller that
    // wants only leftovers asks hasPending() first.
    void flush() {
        printLine(stdout, stamp() + " rx    " + printable(_pending));
        _pending.clear();
    }
    bool hasPending() const { return !_pending.isEmpty(); }

private:
    QByteArray _pending;
};

}  // namespace

int runHeadless(int argc, char** argv, const CommandLine& line) {
    // 1. The file, read and checked before anything connects.
    std::vector<SequenceLine> lines;
    try {
        QString error;
        const std::optional<QByteArray> bytes = readWholeFile(*line.runFile, &error);
        if (!bytes) {
            throw std::runtime_error(error.toStdString());
        }
        const CommandFile file = CommandFile::fromDocument(
            *bytes, CommandFile::nameFromPath(*line.runFile), *line.runFile);
        // A document without command lines gives an empty list, which the check after the parse
        // turns into kRunBadInput.
        lines = sequenceLines(file.cmdLines.value_or(std::vector<CmdLine>{}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillon_2: cannot read the command file %s: %s\n",
                     line.runFile->toLocal8Bit().constData(), e.what());
        return kRunBadInput;
    }
    const SequenceScript::Parse parse = SequenceScript::parse(lines);
    if (!parse.script || parse.script->steps.empty()) {
        // A script without steps gets the fixed text; a missing script means the parse failed, and
        // its line number and error are printed instead.
        std::fprintf(stderr, "quillon_2: %s: %s\n", line.runFile->toLocal8Bit().constData(),
                     parse.script ? "there are no commands or steps"
                                  : QStringLiteral("line %1: %2")
                                        .arg(parse.errorLine)
                                        .arg(parse.error)
                                        .toLocal8Bit()
                                        .constData());
        return kRunBadInput;
    }

    // 2. The holders below the screens, over the user's settings, read only.
    SerialInterface::quietLibrary();
    QCoreApplication app(argc, argv);
    Platform platform;
    platform.documents = std::make_shared<SystemDocumentsFolder>();
    // Must come before the registry is used, since holders may touch the settings as soon as they
    // are created.
    setSettingsReadOnly(true);
    // Received lines go to the line store on disk, as in the window, so a
    // long run does not fill the memory.
    openLineStoreHome(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // Declared before the registry and so destroyed after it: the store closes on every later
    // return, once the registry is gone.
    struct StoreClosing {
        ~StoreClosing() { closeLineStoreHome(); }
    } storeClosing;
    Registry registry(platform);
    try {
        registry.read(loggingProvider)
            ->setLoggingFileDirectory(getApplicationDirectory(registry, QStringLiteral("logs")));
    } catch (const std::exception&) {
        // Without a log file the run still reports on its streams.
    }
    // The log's own console copy would repeat the reasons printed here.
    for (const auto& sink : appLogger(registry)->sinks()) {
        // Done after the log folder is set, because success there installs a new logger with its
        // own console sink. The sink is silenced rather than removed; a file sink beside it keeps
        // logging.
        if (std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(sink)) {
            sink->set_level(spdlog::level::off);
        }
    }
    StderrMessages messages;
    // Installed before the connector is used, so that the error text of a failed link is caught.
    registry.read(snackBarProvider)->value()->host = &messages;
    registry.read(commSettingProvider);

    // 3. The link.
    DeviceConnector* connector = registry.read(connectionProvider);
    // waitFor runs a nested event loop until the coroutine ends, which lets this plain function
    // use asynchronous calls in sequence.
    if (!QCoro::waitFor(connector->useForThisRun(*line.link))) {
        std::fprintf(stderr, "quillon_2: the link cannot be used: %s\n",
                     messages.last.toLocal8Bit().constData());
        return kRunNoLink;
    }
    QCoro::waitFor(connector->connect());
    // The state decides, not a result of connect(); the last error message, if there was one,
    // supplies the reason.
    if (connector->connectionState() != DeviceConnectionState::connected) {
        const ConnectionSettings& link = *line.link;
        const QString where = link.connType == ConnectionType::serial
                                  ? link.serialPort.value_or(QString())
                                  : QStringLiteral("%1 port %2")
                                        .arg(link.ipAddr.value_or(QString()))
                                        .arg(link.ipPort.value_or(0));
        std::fprintf(stderr, "quillon_2: the link to %s could not be opened: %s\n",
                     where.toLocal8Bit().constData(),
                     (messages.last.isEmpty() ? QStringLiteral("no answer") : messages.last)
                         .toLocal8Bit()
                         .constData());
        return kRunNoLink;
    }

    // 4. Every received line and every step, time-stamped.
    ResponseDataNotifier* response = registry.read(responseDataProvider);
    // Chosen once for the whole run: raw chunks are split here with terminal emulation on,
    // otherwise the assembled lines are printed.
    const bool terminal = registry.read(commSettingProvider)->settings().terminalEmulation;
    RawLines raw;
    if (terminal) {
        QObject::connect(response, &ResponseDataNotifier::chunkReceived,
                         [&raw](QByteArrayView chunk) { raw.feed(chunk); });
    } else {
        QObject::connect(response, &ResponseDataNotifier::linesAppended,
                         [response](qsizetype first, qsizetype last) {
                             const RespCollection& all = response->fullCollection();
                             // Both ends are included: first 4 and last 6 visit 4, 5 and 6. Sent
                             // commands share the collection with received lines and are skipped.
                             for (qsizetype i = first; i <= last; ++i) {
                                 if (!all.isCommandAt(i)) {
                                     printLine(stdout,
                                               stamp() + " rx    " + printable(all.bytesAt(i)));
                                 }
                             }
                         });
    }
    SequenceNotifier* sequence = registry.read(sequenceProvider);
    QObject::connect(
        &sequence->runner(), &SequenceRunner::stepStarted, [](int lineNo, const QString& what) {
            printLine(stdout,
                      stamp() + " step  line " + QByteArray::number(lineNo) + ": " + what.toUtf8());
        });
    // Starts as failed, so a loop that ends without a finished signal does not report success.
    int status = kRunFailed;
    QObject::connect(sequence, &SequenceNotifier::finished, [&](const SequenceResult& result) {
        // A last line without a line feed would otherwise be lost; it is printed ahead of the
        // result.
        if (raw.hasPending()) {
            raw.flush();
        }
        if (result.passed()) {
            printLine(stdout, stamp() + " " + result.message().toUtf8());
            status = kRunPassed;
        } else {
            printLine(stderr, result.message().toUtf8());
            status = kRunFailed;
        }
        // Let the last bytes leave before the link closes.
        QTimer::singleShot(0, &app, [&app] { app.quit(); });
    });
    if (sequence->start(std::move(lines)) != SequenceNotifier::Start::started) {
        std::fprintf(stderr, "quillon_2: %s\n", sequence->refusal().toLocal8Bit().constData());
        return kRunBadInput;
    }
    // A sequence that is already over needs no loop; status then holds what the finished handler
    // stored.
    if (sequence->isRunning()) {
        app.exec();
    }
    // Waits for the link to close while the registry and the application object still exist.
    QCoro::waitFor(connector->disconnect());
    return status;
}

}  // namespace quillon
