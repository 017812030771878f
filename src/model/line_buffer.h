#pragma once

#include <QByteArrayView>

#include <cstddef>

namespace quillon {

// A growable byte buffer for a line being assembled, and the storage the
// collection keeps its bytes in. Large capacities get a mapping of their own
// with huge-page advice that the kernel grows without copying, so a long line
// costs neither repeated copies nor a page fault per 4 KiB; a finished long
// line is handed to the collection without copying. Move-only.
class LineBuffer {
public:
    LineBuffer() = default;
    ~LineBuffer();
    LineBuffer(LineBuffer&& other) noexcept;
    LineBuffer& operator=(LineBuffer&& other) noexcept;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Takes a mapping of `capacity` bytes made elsewhere (a region of a file):
    // it is unmapped with the buffer and never grown or moved.
    static LineBuffer adoptMapping(char* data, std::size_t capacity);
    // True for a buffer made by adoptMapping().
    bool isFixed() const { return _fixed; }

    const char* data() const { return _data; }
    qsizetype size() const { return qsizetype(_size); }
    bool isEmpty() const { return _size == 0; }
    QByteArrayView view() const { return QByteArrayView(_data, qsizetype(_size)); }
    std::size_t capacity() const { return _capacity; }

    void append(QByteArrayView bytes);
    void assign(QByteArrayView bytes);
    // Empties the buffer; small storage is kept for reuse, large storage released.
    void clear();
    // Makes room for exactly `capacity` bytes in all (rounded to whole pages when mapped).
    void reserveExact(std::size_t capacity);
    // Gives back unused capacity; the bytes may move (never those of a fixed buffer).
    void shrinkToFit();
    // Touches every page of the capacity now, so that filling it later
    // takes no page faults. May run on any thread.
    void prefault();

private:
    void grow(std::size_t needed);
    void release();

    char* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    bool _mapped = false;
    bool _fixed = false;
};

}  // namespace quillon
