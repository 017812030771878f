#pragma once

#include "model/resp_snapshot.h"
#include "model/view_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace quillon {

// Appends traffic to a capture file on a thread of its own, so the event
// loop never waits for the disk. Work is handed over as recorded lines (a
// snapshot range, rendered as the export renders them, one line feed after
// each) or raw bytes, and written with plain write calls as soon as it
// arrives, so what was handed over survives a killed process. Past the size
// limit the capture goes on in a new file with a number suffix ("_2", "_3",
// ...), always between whole lines or chunks. The first failure ends the
// writing and is reported by failed(). Created, fed and destroyed on the
// event loop thread; writes on its own thread.
class CaptureWriter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultFileLimit = qint64(256) << 20;

    // Opens `path` (which must not exist yet) and starts the thread; a file
    // that cannot be created is reported through failed() at once.
    explicit CaptureWriter(QString path, qint64 fileLimit = kDefaultFileLimit,
                           QObject* parent = nullptr);
    // Writes what was handed over, closes the file and ends the thread.
    ~CaptureWriter() override;

    void appendLines(RespSnapshot lines, qsizetype first, qsizetype last,
                     const ViewSettings& settings);
    void appendBytes(QByteArray bytes);

    // The file written now, and bytes written to it so far; any thread.
    QString currentPath() const;
    qint64 currentFileBytes() const { return _fileBytes.load(); }
    bool hasFailed() const { return _failed.load(); }

    // The path of the n-th file (n >= 2) of a capture that began at `first`.
    static QString continuationPath(const QString& first, int n);

signals:
    // Writing stopped: `path` could not be written for `reason`. Queued to
    // the writer's own thread of creation.
    void failed(const QString& path, const QString& reason);

private:
    struct Lines {
        RespSnapshot snapshot;
        qsizetype first;
        qsizetype last;
        ViewSettings settings;
    };
    using Job = std::variant<Lines, QByteArray>;

    void run();
    // Appends, going on in the next file where the limit falls; text is cut
    // only after a line feed.
    bool append(const char* data, qsizetype size, bool text);
    bool writeAll(const char* data, qsizetype size);
    bool openFile(const QString& path);
    bool nextFile();
    void fail(const QString& reason);

    const QString _firstPath;
    const qint64 _limit;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    QString _path;  // under _mutex
    int _fd = -1;   // writer thread only, once started
    int _fileNumber = 1;
    std::atomic<qint64> _fileBytes{0};
    std::atomic<bool> _failed{false};
    std::thread _thread;
};

}  // namespace quillon
