/*
 * Watches the folder rather than the file, because a rename puts a new inode under the name and a
 * watch on the old one would miss later writes. Events queue in the kernel until count() drains
 * them and adds the matches to a running total.
 */
#include "support/file_write_counter.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace quillon::test {

FileWriteCounter::FileWriteCounter(const QString& filePath)
    : _name(QFileInfo(filePath).fileName().toLocal8Bit()) {
    // Non-blocking, so that count() returns once the queue is empty.
    _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0) {
        _error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const QByteArray folder = QFileInfo(filePath).absolutePath().toLocal8Bit();
    // An atomic write ends in a rename onto the name, a plain one in a close.
    if (::inotify_add_watch(_fd, folder.constData(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        _error = QString::fromLocal8Bit(std::strerror(errno));
    }
}

FileWriteCounter::~FileWriteCounter() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

int FileWriteCounter::count() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = _fd < 0 ? -1 : ::read(_fd, buffer, sizeof buffer);
        if (n <= 0) {
            return _count;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && _name == event->name) {
                ++_count;
            }
            // Records vary in length: a 16-byte header with a 16-byte name field moves on by 32.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace quillon::test
