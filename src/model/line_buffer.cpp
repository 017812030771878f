/*
 * Stores bytes in a heap block or in a memory mapping, with _mapped telling which, so that
 * release() gives it back the right way. append() goes through grow(), which picks a roomier
 * capacity, and reserveExact(), which does the allocation. Moving hands over the block and leaves
 * the source empty. A buffer over a file region is marked _fixed and refuses to grow.
 */
#include "model/line_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#define QUILLON_MAPPED_BUFFERS 1
#endif

namespace quillon {

// ---- LineBuffer ----

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// Below this the ordinary heap serves; above it a mapping of its own.
constexpr std::size_t kMapThreshold = 4 * 1024 * 1024;

std::size_t roundUp(std::size_t n, std::size_t to) {
    // 5000 rounded to 4096: (5000 + 4095) / 4096 is 2, and 2 * 4096 is 8192.
    return (n + to - 1) / to * to;
}
}  // namespace

LineBuffer::~LineBuffer() {
    release();
}

LineBuffer::LineBuffer(LineBuffer&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _capacity(std::exchange(other._capacity, 0)),
      _mapped(std::exchange(other._mapped, false)),
      _fixed(std::exchange(other._fixed, false)) {}

LineBuffer& LineBuffer::operator=(LineBuffer&& other) noexcept {
    if (this != &other) {
        release();
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
        _capacity = std::exchange(other._capacity, 0);
        _mapped = std::exchange(other._mapped, false);
        _fixed = std::exchange(other._fixed, false);
    }
    return *this;
}

void LineBuffer::release() {
#ifdef QUILLON_MAPPED_BUFFERS
    if (_mapped) {
        // munmap() needs the mapped length, so _capacity must follow each change of the mapping.
        munmap(_data, _capacity);
    } else {
        std::free(_data);
    }
#else
    std::free(_data);
#endif
    _data = nullptr;
    _size = 0;
    _capacity = 0;
    _mapped = false;
    _fixed = false;
}

LineBuffer LineBuffer::adoptMapping(char* data, std::size_t capacity) {
    LineBuffer buffer;
    buffer._data = data;
    buffer._capacity = capacity;
    buffer._mapped = true;
    buffer._fixed = true;
    return buffer;
}

void LineBuffer::reserveExact(std::size_t capacity) {
    if (capacity <= _capacity) {
        return;
    }
    if (_fixed) {
        throw std::bad_alloc();  // a region of a file has the size it was made with
    }
#ifdef QUILLON_MAPPED_BUFFERS
    if (capacity >= kMapThreshold) {
        capacity = roundUp(capacity, kPage);
        void* p = MAP_FAILED;
        if (_mapped) {
            p = mremap(_data, _capacity, capacity, MREMAP_MAYMOVE);
        } else {
            p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
        // On failure the old storage and the members are untouched, so the buffer keeps its
        // contents when this throws.
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        madvise(p, capacity, MADV_HUGEPAGE);  // advice only; fine if refused
        if (!_mapped) {
            // Moving from heap to mapping copies only the filled part, and the heap block is freed
            // after that. An empty buffer may have no block to copy from.
            if (_size != 0) {
                std::memcpy(p, _data, _size);
            }
            std::free(_data);
        }
        _data = static_cast<char*>(p);
        _capacity = capacity;
        _mapped = true;
        return;
    }
#endif
    void* p = std::realloc(_data, capacity);
    if (!p) {
        throw std::bad_alloc();
    }
    _data = static_cast<char*>(p);
    _capacity = capacity;
}

void LineBuffer::grow(std::size_t needed) {
    // Growing by half keeps repeated appends cheap: with 64 bytes held and 70 needed, the result
    // is 96.
    std::size_t capacity = std::max<std::size_t>({needed, _capacity + _capacity / 2, 64});
    if (capacity >= kMapThreshold) {
        capacity = roundUp(capacity, kHugePage);
    }
    reserveExact(capacity);
}

// `bytes` must not point into this buffer, because growing may move the storage before the copy.
void LineBuffer::append(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    const std::size_t needed = _size + std::size_t(bytes.size());
    if (needed > _capacity) {
        grow(needed);
    }
    std::memcpy(_data + _size, bytes.data(), std::size_t(bytes.size()));
    _size = needed;
}

void LineBuffer::assign(QByteArrayView bytes) {
    _size = 0;
    append(bytes);
}

void LineBuffer::clear() {
    // Above 64 KiB the storage goes, a fixed mapping included; the buffer is then an ordinary
    // empty one.
    if (_capacity > 64 * 1024) {
        release();
    }
    _size = 0;
}

void LineBuffer::shrinkToFit() {
    if (_fixed) {
        return;
    }
    const std::size_t keep = std::max<std::size_t>(_size, 1);
#ifdef QUILLON_MAPPED_BUFFERS
    if (_mapped) {
        const std::size_t pages = roundUp(keep, kPage);
        // Without MREMAP_MAYMOVE the mapping shrinks in place; if that is refused, the larger
        // capacity stays. A size of 10000 keeps 12288 bytes.
        if (pages < _capacity && mremap(_data, _capacity, pages, 0) != MAP_FAILED) {
            _capacity = pages;
        }
        return;
    }
#endif
    if (_data && keep < _capacity) {
        if (void* p = std::realloc(_data, keep)) {
            _data = static_cast<char*>(p);
            _capacity = keep;
        }
    }
}

void LineBuffer::prefault() {
#if defined(QUILLON_MAPPED_BUFFERS) && defined(MADV_POPULATE_WRITE)
    if (_mapped && madvise(_data, _capacity, MADV_POPULATE_WRITE) == 0) {
        return;
    }
#endif
    volatile char* bytes = _data;
    for (std::size_t at = 0; at < _capacity; at += kPage) {
        // Run this before filling: the zeroes land at offsets 0, 4096, 8192 and so on, over any
        // contents. volatile stops the compiler from dropping the writes.
        bytes[at] = 0;
    }
}

}  // namespace quillon
