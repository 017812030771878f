/*
 * Carries capture data from the event loop to a thread that writes it to disk. The append methods
 * queue jobs under _mutex and wake run(), which takes the whole queue at once and writes it
 * without holding the lock. append() splits data at the size limit, writeAll() sends it to the
 * descriptor and nextFile() moves on to a numbered file. The first failure sets _failed, after
 * which jobs are still taken but dropped. Destruction lets the queue run empty before it joins the
 * thread.
 */
#include "provider/capture_writer.h"

#include "core/thread_name.h"
#include "provider/response_export.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

CaptureWriter::CaptureWriter(QString path, qint64 fileLimit, QObject* parent)
    : QObject(parent), _firstPath(std::move(path)), _limit(std::max<qint64>(1, fileLimit)) {
    // Set before the thread starts, so it needs no lock here and currentPath() has an answer at
    // once.
    _path = _firstPath;
    _thread = std::thread([this] {
        nameThisThread("capture writer");
        run();
    });
}

CaptureWriter::~CaptureWriter() {
    {
        // The flag changes under the mutex so that run() cannot test it, miss the notification and
        // then sleep for good.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    // Blocks the caller until the queued jobs have been dealt with.
    _thread.join();
}

// The suffix is everything after the first dot of the file name: "a_capture.txt" with n = 2 loses
// its last 4 characters and becomes "a_capture_2.txt", while "a.tar.gz" becomes "a_2.tar.gz".
QString CaptureWriter::continuationPath(const QString& first, int n) {
    const QFileInfo info(first);
    const QString suffix = info.completeSuffix();
    QString base = first.left(first.size() - (suffix.isEmpty() ? 0 : suffix.size() + 1));
    return base + QStringLiteral("_%1").arg(n) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString CaptureWriter::currentPath() const {
    std::lock_guard lock(_mutex);
    return _path;
}

void CaptureWriter::appendLines(RespSnapshot lines, qsizetype first, qsizetype last,
                                const ViewSettings& settings) {
    if (first >= last) {
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _jobs.emplace_back(Lines{std::move(lines), first, last, settings});
    }
    _wake.notify_one();
}

void CaptureWriter::appendBytes(QByteArray bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _jobs.emplace_back(std::move(bytes));
    }
    _wake.notify_one();
}

void CaptureWriter::run() {
    // The loop runs even if this fails, so that jobs are still drained and the stop request is
    // seen.
    const bool opened = openFile(_firstPath);
    std::deque<Job> batch;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                break;  // stopping, and all written
            }
            // The batch is empty at this point, so the swap also empties the queue, and callers
            // can add jobs during the slow writes.
            batch.swap(_jobs);
        }
        for (Job& job : batch) {
            if (!opened || _failed.load()) {
                continue;  // after a failure nothing more is written
            }
            if (auto* lines = std::get_if<Lines>(&job)) {
                renderExportLines(lines->snapshot, lines->first, lines->last, lines->settings,
                                  [this](QByteArrayView piece) {
                                      return append(piece.data(), piece.size(), true);
                                  });
            } else {
                const QByteArray& bytes = std::get<QByteArray>(job);
                append(bytes.constData(), bytes.size(), false);
            }
        }
        batch.clear();
        // A file removed while open would swallow every later write unseen.
        struct stat status {};
        // Checked once per batch. A renamed file still has a link and goes on being written.
        if (_fd >= 0 && !_failed.load() && ::fstat(_fd, &status) == 0 && status.st_nlink == 0) {
            fail(QStringLiteral("the file was removed"));
        }
    }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

bool CaptureWriter::openFile(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        {
            // The lock has its own block because fail() calls currentPath(), which takes the same
            // non-recursive mutex.
            std::lock_guard lock(_mutex);
            _path = path;
        }
        fail(QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes an existing file an error, so an earlier capture is not added to.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    {
        std::lock_guard lock(_mutex);
        // Stored before the result is checked, so that a failure names this file.
        _path = path;
    }
    if (fd < 0) {
        fail(systemError(errno));
        return false;
    }
    _fd = fd;
    _fileBytes.store(0);
    return true;
}

bool CaptureWriter::nextFile() {
    ::close(_fd);
    // Cleared at once, so that a later fail() does not close the descriptor a second time.
    _fd = -1;
    // A name taken by an earlier capture of the same second is passed over.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The number starts at 1, so the first continuation is "_2"; it keeps counting over the
        // whole capture.
        const QString path = continuationPath(_firstPath, ++_fileNumber);
        if (!QFileInfo::exists(path)) {
            return openFile(path);
        }
    }
    fail(QStringLiteral("no free file name after %1").arg(currentPath()));
    return false;
}

bool CaptureWriter::append(const char* data, qsizetype size, bool text) {
    while (size > 0) {
        // With a limit of 100 and 90 bytes written, 30 bytes of text whose first line feed is at
        // index 7 and next at 29 are cut after 8; the other 22 open the next file. Raw bytes would
        // be cut at 10.
        const qint64 room = _limit - _fileBytes.load();
        if (size <= room) {
            return writeAll(data, size);
        }
        qsizetype cut = qsizetype(std::max<qint64>(room, 0));
        if (text && cut > 0) {
            // Just after the last line feed that still fits.
            const void* found = ::memrchr(data, '\n', std::size_t(cut));
            cut = found ? qsizetype(static_cast<const char*>(found) - data) + 1 : 0;
        }
        // In a file that already has content, a cut of 0 just moves on to the next file. In an
        // empty one that would repeat without end, so the line is written whole: 150 bytes despite
        // a limit of 100.
        if (cut == 0 && _fileBytes.load() == 0) {
            // A line longer than a whole file: it gets a file of its own.
            const void* end = text ? std::memchr(data, '\n', std::size_t(size)) : nullptr;
            cut = end ? qsizetype(static_cast<const char*>(end) - data) + 1 : size;
        }
        if (cut > 0 && !writeAll(data, cut)) {
            return false;
        }
        data += cut;
        size -= cut;
        if (size > 0 && !nextFile()) {
            return false;
        }
    }
    return true;
}

bool CaptureWriter::writeAll(const char* data, qsizetype size) {
    while (size > 0) {
        // One call may take fewer bytes than asked, so the loop goes on with the remainder.
        const ssize_t n = ::write(_fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(systemError(errno));
            return false;
        }
        data += n;
        size -= n;
        _fileBytes.fetch_add(n);
    }
    return true;
}

void CaptureWriter::fail(const QString& reason) {
    // The exchange lets the first failure through and ignores later ones, so failed() is emitted
    // at most once.
    if (_failed.exchange(true)) {
        return;
    }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    const QString path = currentPath();
    // Reported on the thread this object lives on; dropped if it is gone by then.
    QMetaObject::invokeMethod(
        this, [this, path, reason] { emit failed(path, reason); }, Qt::QueuedConnection);
}

}  // namespace quillon
