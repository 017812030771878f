/*
 * Reads and writes whole files for the rest of the program and tells whether a file has changed
 * since. Writing goes through AtomicFileWriter in the order open, write, commit; a failed write is
 * remembered and reported by commit. The plain functions return errors as text or an empty
 * optional, while the JSON functions turn them into exceptions. Stamps combine what the disk
 * reports with a digest of the bytes, and checkFile compares a file against them.
 */
#include "core/file_io.h"

#include <QCryptographicHash>
#include <QDateTime>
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

namespace {

// Starts the disk writing the bytes just written while the next piece is
// made, so the sync of the commit finds little left to do.
void startWriteBack(int fd, qint64 offset, qint64 length) {
#ifdef __linux__
    // A length of zero would mean "to the end of the file" to sync_file_range. The result is
    // ignored, as this only hints at early writing and the commit does not depend on it.
    if (fd >= 0 && length > 0) {
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path) : _path(path) {}

AtomicFileWriter::~AtomicFileWriter() {
    // Still set only when commit() was not reached after a successful open().
    if (_file) {
        _file->cancelWriting();
    }
}

std::optional<QString> AtomicFileWriter::open() {
    const QString folder = QFileInfo(_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create folder %1").arg(folder);
    }
    _file = std::make_unique<QSaveFile>(_path);
    // Unbuffered, so each piece has reached the descriptor by the time startWriteBack names its
    // range.
    if (!_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Copied before the reset destroys the object that holds the text.
        const QString error = _file->errorString();
        _file.reset();
        return QStringLiteral("cannot open %1: %2").arg(_path, error);
    }
    return std::nullopt;
}

bool AtomicFileWriter::write(QByteArrayView piece) {
    if (!_file || _writeError) {
        return false;
    }
    // A short write counts as a failure too.
    if (_file->write(piece.data(), piece.size()) != piece.size()) {
        _writeError = QStringLiteral("cannot write %1: %2").arg(_path, _file->errorString());
        return false;
    }
    // The offset is the total before this piece: pieces of 100 and 50 bytes start at 0 and 100.
    startWriteBack(_file->handle(), _written, piece.size());
    _written += piece.size();
    return true;
}

std::optional<QString> AtomicFileWriter::commit() {
    if (!_file) {
        return QStringLiteral("cannot save %1: not open").arg(_path);
    }
    // Taken out of the member, so the writer is closed whatever happens next: a second commit()
    // answers "not open" and the destructor has nothing to cancel.
    const std::unique_ptr<QSaveFile> file = std::move(_file);
    if (_writeError) {
        file->cancelWriting();
        return _writeError;
    }
    if (!file->commit()) {
        return QStringLiteral("cannot save %1: %2").arg(_path, file->errorString());
    }
    return std::nullopt;
}

std::optional<QString> writeFileAtomic(const QString& path, const QByteArray& data) {
    AtomicFileWriter writer(path);
    if (auto error = writer.open()) {
        return error;
    }
    // The result can be ignored because commit() returns the error of a failed write.
    writer.write(data);
    return writer.commit();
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
    // From a successful open on, the QFile owns the descriptor and closes it on every return; when
    // the open fails it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got, even after an error, so only this check tells a partial
    // read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        return fail(file.errorString());
    }
    return bytes;
}

std::optional<nlohmann::json> readJsonFile(const QString& path) {
    // Only a missing file gives the empty optional; one that exists but cannot be read throws, so
    // callers can tell the two apart.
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

FileStamp stampOf(const QString& path, const QByteArray& content) {
    const QFileInfo info(path);
    FileStamp stamp{info.size(), info.lastModified().toMSecsSinceEpoch(),
                    QCryptographicHash::hash(content, QCryptographicHash::Sha256)};
    // Device and inode stay 0 when the file cannot be examined.
    if (const auto identity = fileIdentity(path)) {
        stamp.device = identity->first;
        stamp.inode = identity->second;
    }
    return stamp;
}

std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path) {
    struct stat node {};
    if (::stat(QFile::encodeName(path).constData(), &node) != 0) {
        return std::nullopt;
    }
    return std::pair{quint64(node.st_dev), quint64(node.st_ino)};
}

FileCheck checkFile(const QString& path, const FileStamp& stamp, QByteArray* content) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return FileCheck::missing;
    }
    if (info.size() != stamp.size) {
        if (content) {
            *content = readWholeFile(path).value_or(QByteArray());
        }
        return FileCheck::changed;
    }
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes) {
        // Here `content` keeps what the caller had in it, whereas a failed read after a size
        // change sets it to empty.
        return FileCheck::changed;
    }
    if (content) {
        *content = *bytes;
    }
    // The modification time plays no part: "ab" rewritten as "cd" keeps size 2 and is found by its
    // digest.
    return QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256) == stamp.digest
               ? FileCheck::unchanged
               : FileCheck::changed;
}

}  // namespace quillon
