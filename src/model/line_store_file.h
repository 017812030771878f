#pragma once

#include "model/line_buffer.h"

#include <QString>

#include <cstdint>

namespace quillon {

// One collection's file in the program's store folder, handing out regions
// of it mapped into memory. The file is unnamed from the moment it is made
// (O_TMPFILE, else made and unlinked at once): nothing else can remove or
// shorten it by its path, its space returns to the disk when the collection
// lets go of it, and a program that dies leaves nothing behind. Space for a
// region is reserved before it is mapped, so a full disk or a file-size limit
// shows as a failed region here, never as a fault when its bytes are written.
class LineStoreFile {
public:
    // `problem`: why there is no folder (`folder` empty): every region fails with it.
    explicit LineStoreFile(QString folder, QString problem = {});
    ~LineStoreFile();
    LineStoreFile(const LineStoreFile&) = delete;
    LineStoreFile& operator=(const LineStoreFile&) = delete;

    // A writable region of at least `size` bytes (rounded up to whole pages),
    // or an empty buffer once the file cannot take more; error() says why.
    LineBuffer region(std::size_t size);

    // The same in two steps, the second safe on another thread: a place in
    // the file (size 0 once it failed), then its space and mapping.
    struct Reserved {
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };
    struct Made {
        LineBuffer buffer;
        QString error;  // when it could not be made
    };
    Reserved reserve(std::size_t size);
    Made mapAt(Reserved place) const;
    // A region made by mapAt() failed: no more regions.
    void markFailed(const QString& error);
    bool failed() const { return _failed; }
    const QString& error() const { return _error; }
    // Bytes of the file on disk.
    std::uint64_t fileBytes() const;

    // Writes the file out and lets the page cache drop it, as if it had
    // never been read (for measuring reads from the disk).
    void dropCache() const;

private:
    bool open();
    void fail(const QString& what, int error);

    QString _folder;
    int _fd = -1;
    std::uint64_t _end = 0;
    bool _failed = false;
    QString _error;
};

}  // namespace quillon
