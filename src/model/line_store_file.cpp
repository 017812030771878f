/*
 * Keeps line bytes in one nameless temporary file, handed out in regions of whole pages. span()
 * creates the file on first use and maps the next region, allocate() secures disk space, and
 * write() puts bytes in by offset. The first failure sets _failed, which these three check before
 * working and no method here clears, so the store stays off from then on with the reason in
 * _error.
 */
#include "model/line_store_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define QUILLON_LINE_STORE_FILE 1
#endif

namespace quillon {

namespace {
constexpr std::size_t kPage = 4096;
}  // namespace

LineStoreFile::LineStoreFile(QString folder, QString problem) : _folder(std::move(folder)) {
    if (_folder.isEmpty()) {
        _failed = true;
        _error = std::move(problem);
    }
}

LineStoreFile::~LineStoreFile() {
#ifdef QUILLON_LINE_STORE_FILE
    // The file has no name, so its space is freed once this descriptor and the last mapping are
    // gone; mappings outlive the close.
    if (_fd >= 0) {
        ::close(_fd);
    }
#endif
}

void LineStoreFile::fail(const QString& what, int error) {
    _failed = true;
    _error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

bool LineStoreFile::open() {
#ifdef QUILLON_LINE_STORE_FILE
    // The folder may have been removed under the program; make it again.
    QDir().mkpath(_folder);
    const QByteArray folder = QFile::encodeName(_folder);
#ifdef O_TMPFILE
    _fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Also the whole path where O_TMPFILE is not defined, since prepare() calls open() only with a
    // negative _fd.
    if (_fd < 0) {
        // A file system without unnamed files: make one and take its name away.
        QByteArray path = folder + "/lines-XXXXXX";
        // mkostemp() writes the real name over the X's in `path`, and that name is then unlinked.
        _fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (_fd >= 0) {
            ::unlink(path.constData());
        }
    }
    if (_fd < 0) {
        fail(QStringLiteral("cannot make a file in %1").arg(_folder), errno);
        return false;
    }
    return true;
#else
    _failed = true;
    _error = QStringLiteral("not available on this system");
    return false;
#endif
}

bool LineStoreFile::prepare() {
    return !_failed && (_fd >= 0 || open());
}

LineStoreFile::Span LineStoreFile::span(std::size_t size) {
    Span out;
    if (!prepare()) {
        return out;
    }
#ifdef QUILLON_LINE_STORE_FILE
    // mmap() needs a page-aligned file offset, so sizes are rounded up to keep _end aligned: 5000
    // takes 8192 bytes, and 0 still takes a page.
    size = (std::max<std::size_t>(size, 1) + kPage - 1) / kPage * kPage;
    // Mapping past the end of the file is allowed; only bytes already
    // allocated and written are ever read through it.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, off_t(_end));
    if (p == MAP_FAILED) {
        fail(QStringLiteral("cannot map the line store in %1").arg(_folder), errno);
        return out;
    }
    out.mapping = LineBuffer::adoptMapping(static_cast<char*>(p), size);
    out.offset = _end;
    _end += size;
#endif
    return out;
}

// Call it before storing through a mapping: touching a page beyond the end of the file raises
// SIGBUS.
bool LineStoreFile::allocate(std::uint64_t offset, std::size_t size) {
    if (_failed) {
        return false;
    }
#ifdef QUILLON_LINE_STORE_FILE
    // Space first: a later write must not find the disk full.
    const int rc = ::posix_fallocate(_fd, off_t(offset), off_t(size));
    // posix_fallocate() returns its error code instead of setting errno, so `rc` is what gets
    // reported.
    if (rc != 0) {
        fail(QStringLiteral("cannot grow the line store in %1").arg(_folder), rc);
        return false;
    }
    return true;
#else
    Q_UNUSED(offset);
    Q_UNUSED(size);
    return false;
#endif
}

void LineStoreFile::writeFailed(int error) {
    if (!_failed) {
        fail(QStringLiteral("cannot write the line store in %1").arg(_folder), error);
    }
}

bool LineStoreFile::write(std::uint64_t offset, const char* data, std::size_t size) {
    if (_failed) {
        return false;
    }
#ifdef QUILLON_LINE_STORE_FILE
    while (size > 0) {
        const ssize_t n = ::pwrite(_fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno, so EIO is reported, and the loop cannot spin without
        // progress.
        if (n <= 0) {
            fail(QStringLiteral("cannot write the line store in %1").arg(_folder),
                 n < 0 ? errno : EIO);
            return false;
        }
        // A short write continues behind what went in: 4096 of 10000 leaves 5904 bytes for offset
        // + 4096.
        data += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
#else
    Q_UNUSED(offset);
    Q_UNUSED(data);
    return size == 0;
#endif
}

std::uint64_t LineStoreFile::fileBytes() const {
#ifdef QUILLON_LINE_STORE_FILE
    struct stat st {};
    if (_fd >= 0 && ::fstat(_fd, &st) == 0) {
        // st_blocks counts allocated units of 512 bytes, so regions that are mapped but not
        // allocated add nothing: 8 blocks are 4096 bytes.
        return std::uint64_t(st.st_blocks) * 512;
    }
#endif
    return 0;
}

void LineStoreFile::dropCache() const {
#ifdef QUILLON_LINE_STORE_FILE
    // Dirty pages cannot be dropped, hence the sync first. Length 0 means up to the end of the
    // file.
    if (_fd >= 0) {
        ::fdatasync(_fd);
        ::posix_fadvise(_fd, 0, 0, POSIX_FADV_DONTNEED);
    }
#endif
}

}  // namespace quillon
