#include "model/line_store_file.h"

#include <QDir>
#include <QFile>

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
    if (_fd < 0) {
        // A file system without unnamed files: make one and take its name away.
        QByteArray path = folder + "/lines-XXXXXX";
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

LineBuffer LineStoreFile::region(std::size_t size) {
    Reserved place = reserve(size);
    if (place.size == 0) {
        return {};
    }
    Made made = mapAt(place);
    if (!made.error.isEmpty()) {
        markFailed(made.error);
    }
    return std::move(made.buffer);
}

LineStoreFile::Reserved LineStoreFile::reserve(std::size_t size) {
    if (_failed || (_fd < 0 && !open())) {
        return {};
    }
    size = (std::max<std::size_t>(size, 1) + kPage - 1) / kPage * kPage;
    const Reserved place{_end, size};
    _end += size;
    return place;
}

LineStoreFile::Made LineStoreFile::mapAt(Reserved place) const {
    Made made;
#ifdef QUILLON_LINE_STORE_FILE
    // Space first: writing to a mapped hole on a full disk would fault.
    const int rc = ::posix_fallocate(_fd, off_t(place.offset), off_t(place.size));
    if (rc != 0) {
        made.error = QStringLiteral("cannot grow the line store in %1: %2")
                         .arg(_folder, QString::fromLocal8Bit(std::strerror(rc)));
        return made;
    }
    void* p =
        ::mmap(nullptr, place.size, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, off_t(place.offset));
    if (p == MAP_FAILED) {
        made.error = QStringLiteral("cannot map the line store in %1: %2")
                         .arg(_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return made;
    }
    made.buffer = LineBuffer::adoptMapping(static_cast<char*>(p), place.size);
#else
    Q_UNUSED(place);
    made.error = QStringLiteral("not available on this system");
#endif
    return made;
}

void LineStoreFile::markFailed(const QString& error) {
    _failed = true;
    _error = error;
}

std::uint64_t LineStoreFile::fileBytes() const {
#ifdef QUILLON_LINE_STORE_FILE
    struct stat st {};
    if (_fd >= 0 && ::fstat(_fd, &st) == 0) {
        return std::uint64_t(st.st_size);
    }
#endif
    return 0;
}

void LineStoreFile::dropCache() const {
#ifdef QUILLON_LINE_STORE_FILE
    if (_fd >= 0) {
        ::fdatasync(_fd);
        ::posix_fadvise(_fd, 0, 0, POSIX_FADV_DONTNEED);
    }
#endif
}

}  // namespace quillon
