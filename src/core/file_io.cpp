#include "core/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

std::optional<QString> writeFileAtomic(const QString& path, const QByteArray& data) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create folder %1").arg(folder);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    }
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    }
    if (!file.commit()) {
        return QStringLiteral("cannot save %1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, why);
        }
        return std::nullopt;
    };
    // Opened without blocking and checked on the open handle: a fifo put where a
    // file belongs would otherwise block the event loop until a writer comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return fail(file.errorString());
    }
    return bytes;
}

std::optional<nlohmann::json> readJsonFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    QString error;
    const std::optional<QByteArray> bytes = readWholeFile(path, &error);
    if (!bytes) {
        throw std::runtime_error(error.toStdString());
    }
    try {
        return nlohmann::json::parse(bytes->constBegin(), bytes->constEnd());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path.toStdString() + " is not valid JSON: " + e.what());
    }
}

void writeJsonFile(const QString& path, const nlohmann::ordered_json& document) {
    if (const auto error = writeFileAtomic(path, QByteArray::fromStdString(document.dump()))) {
        throw std::runtime_error(error->toStdString());
    }
}

}  // namespace quillon
