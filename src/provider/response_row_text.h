#pragma once

#include "model/resp_collection.h"
#include "model/view_settings.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace quillon {

// How a piece of a row's text is drawn.
enum class RowTextStyle : quint8 { plain, grey, command };

// The text of one recorded line as the line view shows it: the time stamp and
// two spaces, the body with its marks, the line-ending text. Built from a scan
// of the line's bytes for the few bytes that change the rendering (line feed,
// carriage return, the mark delimiter 0xB3), so a line of many megabytes is
// described by a handful of runs and any part of its text can be produced
// without rendering the rest. Offsets count characters of the rendered text,
// where each break is one line feed. Refers to the collection's bytes: valid
// until the collection is cleared. Plain value, any thread that owns it.
class ResponseRowText {
public:
    struct Piece {
        QString text;
        RowTextStyle style;
    };

    ResponseRowText() = default;
    ResponseRowText(const RespCollection& collection, qsizetype index,
                    const ViewSettings& settings);

    qint64 length() const { return _length; }
    // Start offsets of the hard lines; each ends at the next one's start
    // minus its break, the last at length().
    const std::vector<qint64>& hardLineStarts() const { return _hardLineStarts; }
    qint64 hardLineEnd(std::size_t hardLine) const {
        return hardLine + 1 < _hardLineStarts.size() ? _hardLineStarts[hardLine + 1] - 1 : _length;
    }

    // The rendered text of [from, to), breaks as line feeds.
    QString text(qint64 from, qint64 to) const;
    // The same as styled pieces, for painting one visual line (no breaks inside).
    void pieces(qint64 from, qint64 to, std::vector<Piece>& out) const;
    // The text ranges that show the body bytes [byteStart, byteEnd).
    void textRangesOfBytes(qsizetype byteStart, qsizetype byteEnd,
                           std::vector<std::pair<qint64, qint64>>& out) const;

    QByteArrayView bytes() const { return _bytes; }

private:
    enum class Kind : quint8 { bytes, hex, literal, lineBreak };
    struct Segment {
        qint64 textStart;
        qint64 length;
        qint64 byteStart;  // bytes, hex: the first byte shown; literal: index into _literals
        Kind kind;
        RowTextStyle style;
    };

    void addLiteral(const QString& text, RowTextStyle style);
    void addSegment(Kind kind, qint64 length, qint64 byteStart, RowTextStyle style);
    void addTextBody(RowTextStyle base, bool showLineEndings);
    std::size_t segmentAt(qint64 offset) const;
    void appendText(const Segment& seg, qint64 from, qint64 to, QString& out) const;

    QByteArrayView _bytes;
    std::vector<Segment> _segments;
    std::vector<QString> _literals;
    std::vector<qint64> _hardLineStarts{0};
    qint64 _length = 0;
};

}  // namespace quillon
