#pragma once

#include "model/line_buffer.h"

#include <QString>

#include <cstdint>

namespace quillon {

// One collection's file in the program's store folder. The file is unnamed
// from the moment it is made (O_TMPFILE, else made and unlinked at once):
// nothing else can remove or shorten it by its path, its space returns to the
// disk when the collection lets go of it, and a program that dies leaves
// nothing behind. Bytes are written with plain appends (write()) and read
// back through mappings of the file; space is reserved before bytes are taken
// for it, so a full disk or a file-size limit shows as a failed reservation,
// never as a lost write or a fault when a mapped page is read.
class LineStoreFile {
public:
    // `problem`: why there is no folder (`folder` empty): every request fails with it.
    explicit LineStoreFile(QString folder, QString problem = {});
    ~LineStoreFile();
    LineStoreFile(const LineStoreFile&) = delete;
    LineStoreFile& operator=(const LineStoreFile&) = delete;

    // Opens the file now (normally done at the first request); false once it failed.
    bool prepare();

    // A span of the file at least `size` bytes long (rounded up to whole
    // pages), mapped shared: bytes are written with write(), and through the
    // mapping only to keep those a failed write would lose. No disk space is
    // taken yet. Empty once the file failed.
    struct Span {
        LineBuffer mapping;
        std::uint64_t offset = 0;  // of its first byte in the file
    };
    Span span(std::size_t size);
    // Takes disk space for bytes [offset, offset + size) of the file; false
    // (and the file failed) when it cannot.
    bool allocate(std::uint64_t offset, std::size_t size);
    // Writes `size` bytes at `offset` (space already allocated); false (and
    // the file failed) on an error.
    bool write(std::uint64_t offset, const char* data, std::size_t size);

    // A write done elsewhere (on the writer's thread) failed with `error`.
    void writeFailed(int error);
    int fd() const { return _fd; }
    bool failed() const { return _failed; }
    const QString& error() const { return _error; }
    // Bytes the file takes on disk.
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
