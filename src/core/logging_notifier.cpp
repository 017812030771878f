#include "core/logging_notifier.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <stdexcept>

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

LoggingNotifier::LoggingNotifier() : ValueNotifier(makeConsoleLogger(kLoggerName)) {}

QString logFileNameFor(const QDate& date) {
    return QStringLiteral("%1_%2_%3.log").arg(date.year()).arg(date.month()).arg(date.day());
}

void LoggingNotifier::setLoggingFileDirectory(const QString& folder) {
    if (folder == _folder) {
        return;
    }
    _folder = folder;

    const QString path = folder + logFileNameFor(QDate::currentDate());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("cannot create the log folder " + folder.toStdString());
    }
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
    logger->flush_on(spdlog::level::info);
    setValue(std::move(logger));
}

const Entry<LoggingNotifier> loggingProvider{"loggingProvider", EntryKind::valueHolder,
                                             [](Registry&) { return new LoggingNotifier(); }};

std::shared_ptr<spdlog::logger> appLogger(Registry& registry) {
    return registry.read(loggingProvider)->value();
}

}  // namespace quillon
