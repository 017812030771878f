/*
 * Describes one recorded line as segments laid end to end in character offsets and renders text
 * from them on demand. The constructor appends time stamp, body and line-ending mark in display
 * order. text() and pieces() find their first segment by binary search and walk forward, rendering
 * the overlap with the requested range, while textRangesOfBytes() maps the other way, from body
 * bytes to text offsets.
 */
#include "provider/response_row_text.h"

#include "model/line_text.h"
#include "model/timestamp_format.h"
#include "provider/line_renderer.h"

#include <QLatin1String>

#include <algorithm>

namespace quillon {

ResponseRowText::ResponseRowText(const RespCollection& collection, qsizetype index,
                                 const ViewSettings& settings)
    : _bytes(collection.keptBytesAt(index)) {
    _segments.reserve(4);  // time stamp, gap, body, mark: most rows in one allocation
    if (settings.tsFormat != TimestampFormat::none) {
        addLiteral(formatMicros(settings.tsFormat, collection.timestampUsAt(index)),
                   RowTextStyle::grey);
        addLiteral(QStringLiteral("  "), RowTextStyle::plain);
    }
    const RowTextStyle base =
        collection.isCommandAt(index) ? RowTextStyle::command : RowTextStyle::plain;
    if (settings.rxAsHex) {
        if (!_bytes.isEmpty()) {
            addSegment(Kind::hex, shownHexLength(_bytes), 0, base);
        }
    } else {
        addTextBody(base, settings.showLineEndings);
    }
    if (settings.showLineEndings) {
        const std::string_view mark =
            lineEndingMark(collection.lineEndingAt(index), settings.rxAsHex);
        addLiteral(QString::fromLatin1(mark.data(), qsizetype(mark.size())), RowTextStyle::grey);
    }
}

// Each segment starts where the previous one ended, so the list stays sorted by textStart, as
// segmentAt() needs. Dropping empty ones keeps those starts distinct.
void ResponseRowText::addSegment(Kind kind, qint64 length, qint64 byteStart, RowTextStyle style) {
    if (length <= 0) {
        return;
    }
    _segments.push_back(Segment{_length, length, byteStart, kind, style});
    _length += length;
    // _length is already past the break here, so it is the next hard line's start. A row of "ab",
    // a break and "cd" has starts 0 and 3, and hardLineEnd(0) is 3 - 1 = 2.
    if (kind == Kind::lineBreak) {
        _hardLineStarts.push_back(_length);
    }
}

void ResponseRowText::addLiteral(const QString& text, RowTextStyle style) {
    if (text.isEmpty()) {
        return;
    }
    _literals.push_back(text);
    addSegment(Kind::literal, text.size(), qint64(_literals.size() - 1), style);
}

// The body as runs of bytes between the breaks and delimiters: runs after an
// odd number of delimiters are grey.
void ResponseRowText::addTextBody(RowTextStyle base, bool showLineEndings) {
    // Runs are kept as byte positions, not copied. Marks become literals in the style in force, so
    // one after an odd number of delimiters is grey too.
    struct Sink {
        ResponseRowText& row;
        RowTextStyle base;
        bool odd = false;
        RowTextStyle style() const { return odd ? RowTextStyle::grey : base; }
        void run(qsizetype from, qsizetype to) {
            row.addSegment(Kind::bytes, to - from, from, style());
        }
        void delimiter() { odd = !odd; }
        void mark(std::string_view m) {
            row.addLiteral(QString::fromLatin1(m.data(), qsizetype(m.size())), style());
        }
        void lineBreak() { row.addSegment(Kind::lineBreak, 1, 0, RowTextStyle::plain); }
    } sink{*this, base};
    walkLineText(_bytes, showLineEndings, sink);
}

// Steps back one from the first segment that starts after offset: with starts 0, 10 and 12, offset
// 11 gives index 1. Without segments the result equals size(), so the callers' loops do not run.
std::size_t ResponseRowText::segmentAt(qint64 offset) const {
    auto it = std::upper_bound(_segments.begin(), _segments.end(), offset,
                               [](qint64 o, const Segment& s) { return o < s.textStart; });
    return it == _segments.begin() ? 0 : std::size_t(it - _segments.begin() - 1);
}

// Callers clip from and to to this segment. For bytes, local is also a byte distance, as Latin-1
// gives one character per byte; for hex it counts characters of the hex text.
void ResponseRowText::appendText(const Segment& seg, qint64 from, qint64 to, QString& out) const {
    const qint64 local = from - seg.textStart;
    const qint64 count = to - from;
    switch (seg.kind) {
        case Kind::bytes:
            out += QLatin1String(_bytes.data() + seg.byteStart + local, qsizetype(count));
            break;
        case Kind::hex:
            appendShownHex(out, _bytes.sliced(qsizetype(seg.byteStart)), local, local + count);
            break;
        case Kind::literal:
            out += QStringView(_literals[std::size_t(seg.byteStart)]).mid(local, count);
            break;
        case Kind::lineBreak:
            out += QLatin1Char('\n');
            break;
    }
}

QString ResponseRowText::text(qint64 from, qint64 to) const {
    // Clamping from first keeps the next clamp's bounds in order; a to below from becomes from.
    from = std::clamp<qint64>(from, 0, _length);
    to = std::clamp<qint64>(to, from, _length);
    QString out;
    out.reserve(qsizetype(to - from));
    for (std::size_t s = segmentAt(from); s < _segments.size(); ++s) {
        const Segment& seg = _segments[s];
        if (seg.textStart >= to) {
            break;
        }
        appendText(seg, std::max(from, seg.textStart), std::min(to, seg.textStart + seg.length),
                   out);
    }
    return out;
}

void ResponseRowText::pieces(qint64 from, qint64 to, std::vector<Piece>& out) const {
    out.clear();
    from = std::clamp<qint64>(from, 0, _length);
    to = std::clamp<qint64>(to, from, _length);
    for (std::size_t s = segmentAt(from); s < _segments.size(); ++s) {
        const Segment& seg = _segments[s];
        if (seg.textStart >= to) {
            break;
        }
        if (seg.kind == Kind::lineBreak) {
            continue;
        }
        // Neighbours of one style share a piece, such as the gap and a plain body.
        if (out.empty() || out.back().style != seg.style) {
            out.push_back(Piece{QString(), seg.style});
        }
        appendText(seg, std::max(from, seg.textStart), std::min(to, seg.textStart + seg.length),
                   out.back().text);
    }
}

// Ranges are added to out without clearing it, one for each run the bytes overlap.
void ResponseRowText::textRangesOfBytes(qsizetype byteStart, qsizetype byteEnd,
                                        std::vector<std::pair<qint64, qint64>>& out) const {
    for (const Segment& seg : _segments) {
        qint64 first = 0;
        qint64 last = 0;  // bytes shown by the segment: [first, last)
        if (seg.kind == Kind::bytes) {
            first = seg.byteStart;
            last = seg.byteStart + seg.length;
        } else if (seg.kind == Kind::hex) {
            first = seg.byteStart;
            // n bytes take 3n - 1 characters, separators included, so 8 characters give (8 + 1) /
            // 3 = 3 bytes.
            last = seg.byteStart + (seg.length + 1) / 3;
        } else {
            continue;
        }
        const qint64 s = std::max<qint64>(first, byteStart);
        const qint64 e = std::min<qint64>(last, byteEnd);
        if (s >= e) {
            continue;
        }
        if (seg.kind == Kind::bytes) {
            out.emplace_back(seg.textStart + (s - first), seg.textStart + (e - first));
        } else {
            // The - 1 leaves out the separator after the last byte: with textStart 0, bytes [1, 3)
            // cover [3, 8).
            out.emplace_back(seg.textStart + 3 * (s - first), seg.textStart + 3 * (e - first) - 1);
        }
    }
}

}  // namespace quillon
