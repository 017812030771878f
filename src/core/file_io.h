#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>

class QSaveFile;

namespace quillon {

// Writes the whole content of a file in pieces, atomically: the pieces go to
// a temporary file beside it, which commit() renames into place, creating
// missing folders first. A failure, or a writer dropped before commit(),
// leaves no partial file and any earlier file as it was. The disk starts
// writing each piece back at once, so the sync of the commit finds little
// left to do. Any thread, one at a time.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the folders and the temporary file; returns an error text.
    std::optional<QString> open();
    // Appends `piece`; false once a write failed, and every later call too.
    bool write(QByteArrayView piece);
    // Renames the file into place; returns an error text, the first failed
    // write's if there was one, after which the temporary file is gone.
    std::optional<QString> commit();

private:
    QString _path;
    std::unique_ptr<QSaveFile> _file;
    qint64 _written = 0;
    std::optional<QString> _writeError;
};

// What a file held when it was last read or written: its size and
// modification time as the disk reported them then, a digest of its bytes,
// and which file it was (device and inode), by which a rename is told from a
// deletion.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedMs = 0;
    QByteArray digest;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `content`, just read from or written to `path`.
FileStamp stampOf(const QString& path, const QByteArray& content);

// Whether the file at `path` still holds what `stamp` describes.
enum class FileCheck { unchanged, changed, missing };
// A different size is a change at once; otherwise the bytes decide, so a
// rewrite within the clock's resolution is seen and a mere touch is not.
// An unreadable file counts as changed. `content` receives the bytes read.
FileCheck checkFile(const QString& path, const FileStamp& stamp, QByteArray* content = nullptr);

// The device and inode of the file at `path` (links followed), or none.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path);

// Writes `data` as the whole content of `path` with an AtomicFileWriter.
// Returns an error text, or an empty optional on success.
std::optional<QString> writeFileAtomic(const QString& path, const QByteArray& data);

// The whole content of `path`, or an empty optional with `error` set.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

// The JSON document at `path`, or an empty optional when there is no file.
// Throws std::runtime_error when it cannot be read or is not JSON.
std::optional<nlohmann::json> readJsonFile(const QString& path);

// Writes `document` compactly and atomically; throws std::runtime_error on failure.
void writeJsonFile(const QString& path, const nlohmann::ordered_json& document);

}  // namespace quillon
