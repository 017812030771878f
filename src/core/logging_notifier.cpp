/*
 * Supplies the application logger in two stages. LoggingNotifier starts with a console logger that
 * also feeds an EarlyLogSink; once the log folder is known, setLoggingFileDirectory builds a
 * second logger for console and file, has the early entries written to the file and then replaces
 * its value. Code that keeps the first logger still reaches the console but not the file, so
 * appLogger should be asked for the current one.
 */
#include "core/logging_notifier.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace quillon {

namespace {
constexpr char kLoggerName[] = "quillon2";
constexpr char kPattern[] = "%Y-%m-%d %H:%M:%S.%e [%l] %v";
}  // namespace

std::shared_ptr<spdlog::logger> makeConsoleLogger(const std::string& name) {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::info);
    return logger;
}

// Keeps copies of the first entries, with their own time and level, until
// they can be written into the log file.
class EarlyLogSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit EarlyLogSink(std::size_t limit) : _limit(limit) {}

    // Writes the kept entries to `sink` in order and forgets them; later
    // entries are no longer kept.
    void handOver(spdlog::sinks::sink& sink) {
        // The same mutex guards logging into this sink, so an entry from another thread is either
        // kept before the hand-over or finds the sink closed.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : _entries) {
            sink.log(entry);
        }
        if (_dropped > 0) {
            const std::string note = std::to_string(_dropped) +
                                     " log entries made before the log file was opened are "
                                     "missing here (console only)";
            sink.log(spdlog::details::log_msg(kLoggerName, spdlog::level::warn, note));
        }
        // Swapping with an empty vector releases the memory, which clear() would keep reserved.
        std::vector<spdlog::details::log_msg_buffer>().swap(_entries);
        _dropped = 0;
        _closed = true;
    }

protected:
    // Called by base_sink with its mutex held, so the members need no lock of their own here.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (_closed) {
            return;
        }
        // The oldest entries win: with a limit of 10000, 10003 entries keep the first 10000 and
        // the hand-over note reports 3.
        if (_entries.size() < _limit) {
            _entries.emplace_back(msg);
        } else {
            ++_dropped;
        }
    }
    void flush_() override {}

private:
    const std::size_t _limit;
    std::vector<spdlog::details::log_msg_buffer> _entries;
    std::size_t _dropped = 0;
    bool _closed = false;
};

LoggingNotifier::LoggingNotifier()
    : ValueNotifier(makeConsoleLogger(kLoggerName)),
      _early(std::make_shared<EarlyLogSink>(earlyEntryLimit)) {
    // Added to the first logger only; the one built later writes to the file directly.
    value()->sinks().push_back(_early);
}

LoggingNotifier::~LoggingNotifier() = default;

QString logFileNameFor(const QDate& date) {
    return QStringLiteral("%1_%2_%3.log").arg(date.year()).arg(date.month()).arg(date.day());
}

void LoggingNotifier::setLoggingFileDirectory(const QString& folder) {
    if (folder == _folder) {
        return;
    }
    _folder = folder;

    // The name is appended as it stands, so `folder` must end in a separator.
    const QString path = folder + logFileNameFor(QDate::currentDate());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("cannot create the log folder " + folder.toStdString());
    }
    // Opening for append creates a missing file and leaves an existing one intact, so a file that
    // cannot be written is found before any logger is built.
    QFile probe(path);
    if (!probe.open(QIODevice::Append)) {
        throw std::runtime_error("cannot open the log file " + path.toStdString() + ": " +
                                 probe.errorString().toStdString());
    }
    probe.close();

    // Dual output: every entry goes to the console and is appended to the day's file.
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto file =
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.toStdString(), /*truncate=*/false);
    auto logger =
        std::make_shared<spdlog::logger>(kLoggerName, spdlog::sinks_init_list{console, file});
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::info);
    // Equal to the logger's level, so each entry it accepts is flushed at once and survives a
    // crash.
    logger->flush_on(spdlog::level::info);
    // What was logged before the file existed goes in first.
    _early->handOver(*file);
    file->flush();
    // Last, so watchers are notified only when the file already holds the early entries, and an
    // exception above leaves the old logger in place.
    setValue(std::move(logger));
}

const Entry<LoggingNotifier> loggingProvider{"loggingProvider", EntryKind::valueHolder,
                                             [](Registry&) { return new LoggingNotifier(); }};

std::shared_ptr<spdlog::logger> appLogger(Registry& registry) {
    return registry.read(loggingProvider)->value();
}

}  // namespace quillon
