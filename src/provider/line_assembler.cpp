#include "provider/line_assembler.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon {

void LineAssembler::collect(QByteArrayView chunk) {
    _pending.append(chunk);
    _searchedFor = LineEnding::none;
}

void LineAssembler::finishTimeOutLine(RespCollection& out, qint64 nowUs) {
    LineBuffer line = std::move(_pending);
    _searchedFor = LineEnding::none;
    const qsizetype length = line.size();
    out.addLineBuffer(std::move(line), length, LineEnding::none, nowUs);
}

qsizetype LineAssembler::feed(QByteArrayView chunk, LineEnding ending, RespCollection& out,
                              qint64 arrivalUs) {
    if (!_pending.isEmpty() && _searchedFor != ending) {
        // Bytes kept under another separator (or for the time-out) were never
        // searched for this one: join them with the chunk and search it all once.
        _pending.append(chunk);
        _cuts.clear();
        const qsizetype tail = cutLines(
            _pending.view(), 0, ending,
            [this](qsizetype start, qsizetype length) { _cuts.emplace_back(start, length); });
        _searchedFor = ending;
        if (_cuts.empty()) {
            return 0;
        }
        // The pending text is what follows the last separator before any line
        // is recorded; the lines are read from _spare.
        std::swap(_pending, _spare);
        const QByteArrayView whole = _spare.view();
        _pending.assign(whole.sliced(tail));
        for (const auto& [start, length] : _cuts) {
            out.addLineBytes(whole.sliced(start, length), ending, false, arrivalUs);
        }
        _spare.clear();
        return qsizetype(_cuts.size());
    }
    _searchedFor = ending;

    // The pending text was searched already: only the chunk is, and only the
    // head of the chunk that finishes the pending line joins it. The chunk's
    // own lines are recorded straight from the chunk, never copied twice.
    const qsizetype sepLen = ending == LineEnding::crlf ? 2 : 1;
    qsizetype from = 0;
    LineBuffer first;
    qsizetype firstLength = -1;
    if (!_pending.isEmpty()) {
        const qsizetype end = firstLineEnd(chunk, ending);
        if (end < 0) {
            _pending.append(chunk);
            return 0;
        }
        _pending.append(chunk.first(end));
        firstLength = _pending.size() - sepLen;
        first = std::move(_pending);
        from = end;
    }
    qsizetype finished = 0;
    if (firstLength >= 0) {
        // A long line finished at last keeps its buffer instead of being copied.
        out.addLineBuffer(std::move(first), firstLength, ending, arrivalUs);
        finished = 1;
    }
    // Recorded as they are found: no list of cuts between the scan and the collection.
    const qsizetype tail = cutLines(chunk, from, ending, [&](qsizetype start, qsizetype length) {
        out.addLineBytes(chunk.sliced(start, length), ending, false, arrivalUs);
        ++finished;
    });
    _pending.assign(chunk.sliced(tail));
    return finished;
}

namespace {

#if defined(__SSE2__)
// Bit i set where block[i] == target, for the 64 bytes at `block`.
inline quint64 matchMask(const char* block, __m128i target) {
    const auto mask = [&](int at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
        return quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, target))));
    };
    return mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
}
#endif

}  // namespace

template <class Cut>
qsizetype LineAssembler::cutLines(QByteArrayView whole, qsizetype from, LineEnding ending,
                                  Cut&& cut) {
    const char* base = whole.data();
    const qsizetype size = whole.size();
    const char target = ending == LineEnding::cr ? '\r' : '\n';
    qsizetype lineStart = from;
    const auto found = [&](qsizetype at) {
        if (ending == LineEnding::crlf) {
            // CR LF separators cannot overlap, so any LF right after a CR of
            // this line ends it.
            if (at == lineStart || base[at - 1] != '\r') {
                return;
            }
            cut(lineStart, at - 1 - lineStart);
        } else {
            cut(lineStart, at - lineStart);
        }
        lineStart = at + 1;
    };
    qsizetype pos = from;
#if defined(__SSE2__)
    // Short lines: one pass over 64 bytes finds every separator in them, where
    // a memchr per line pays its set-up per line. A block with none means a
    // long line, whose end memchr finds faster.
    const __m128i wanted = _mm_set1_epi8(target);
    while (pos + 64 <= size) {
        quint64 hits = matchMask(base + pos, wanted);
        if (hits == 0) {
            const void* hit = std::memchr(base + pos + 64, target, std::size_t(size - pos - 64));
            if (!hit) {
                return lineStart;
            }
            const qsizetype at = static_cast<const char*>(hit) - base;
            found(at);
            pos = at + 1;
            continue;
        }
        while (hits != 0) {
            found(pos + std::countr_zero(hits));
            hits &= hits - 1;
        }
        pos += 64;
    }
#endif
    while (pos < size) {
        const void* hit = std::memchr(base + pos, target, std::size_t(size - pos));
        if (!hit) {
            break;
        }
        const qsizetype at = static_cast<const char*>(hit) - base;
        found(at);
        pos = at + 1;
    }
    return lineStart;
}

qsizetype LineAssembler::firstLineEnd(QByteArrayView text, LineEnding ending) const {
    const char target = ending == LineEnding::cr ? '\r' : '\n';
    const char* base = text.data();
    for (qsizetype pos = 0; pos < text.size();) {
        const void* hit = std::memchr(base + pos, target, std::size_t(text.size() - pos));
        if (!hit) {
            return -1;
        }
        const qsizetype at = static_cast<const char*>(hit) - base;
        pos = at + 1;
        if (ending == LineEnding::crlf) {
            // The CR may be the last pending byte.
            const char before = at > 0 ? base[at - 1] : _pending.data()[_pending.size() - 1];
            if (before != '\r') {
                continue;
            }
        }
        return at + 1;
    }
    return -1;
}

}  // namespace quillon
