#include "provider/response_export.h"

#include "core/file_io.h"
#include "core/off_loop_task.h"
#include "model/line_text.h"
#include "model/resp_collection.h"
#include "provider/line_renderer.h"
#include "shared/helpers.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillon {

namespace {

qint64 floorDiv(qint64 value, qint64 divisor) {
    qint64 q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --q;
    }
    return q;
}

char* put(char* out, std::string_view text) {
    if (text.empty()) {
        return out;  // an empty view may have no data pointer
    }
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Time stamps as the lines render them. A stamp's text changes once a second
// (once a millisecond for the milliseconds format), so the text of the current
// second is kept and only the millisecond digits are written per line.
class TimeStampWriter {
public:
    explicit TimeStampWriter(TimestampFormat format) : _format(format) {}

    // The UTF-8 text of the stamp for `us` microseconds since the epoch.
    std::string_view text(qint64 us) {
        switch (_format) {
            case TimestampFormat::none:
                return {};
            case TimestampFormat::ms:
                return millisecondCount(us);
            case TimestampFormat::hhmmss:
            case TimestampFormat::hhmmssSSS:
                break;
        }
        if (!_haveSecond || us < _secondStart || us - _secondStart >= 1'000'000) {
            newSecond(us);
        }
        if (_wholeEachTime) {
            _whole = formatMicros(_format, us).toUtf8();
            return {_whole.constData(), std::size_t(_whole.size())};
        }
        if (_format == TimestampFormat::hhmmssSSS) {
            const auto millis = static_cast<unsigned>((us - _secondStart) / 1000);
            char* digits = _buffer + _length - 3;
            digits[0] = static_cast<char>('0' + millis / 100);
            digits[1] = static_cast<char>('0' + millis / 10 % 10);
            digits[2] = static_cast<char>('0' + millis % 10);
        }
        return {_buffer, _length};
    }

private:
    void newSecond(qint64 us) {
        _secondStart = floorDiv(us, 1'000'000) * 1'000'000;
        _haveSecond = true;
        const QByteArray text = formatMicros(TimestampFormat::hhmmss, _secondStart).toUtf8();
        const auto len = std::size_t(text.size());
        // Clock texts are short; anything else is formatted whole for every line.
        _wholeEachTime = len + 4 > sizeof _buffer;
        if (_wholeEachTime) {
            return;
        }
        std::memcpy(_buffer, text.constData(), len);
        _length = len;
        if (_format == TimestampFormat::hhmmssSSS) {
            _buffer[len] = ':';
            _length = len + 4;
        }
    }

    std::string_view millisecondCount(qint64 us) {
        // Truncated toward zero, as the millisecond count is defined.
        const qint64 ms = us / 1000;
        if (!_haveMs || ms != _ms) {
            const auto result = std::to_chars(_buffer, _buffer + sizeof _buffer, ms);
            _length = static_cast<std::size_t>(result.ptr - _buffer);
            _ms = ms;
            _haveMs = true;
        }
        return {_buffer, _length};
    }

    TimestampFormat _format;
    bool _haveSecond = false;
    bool _wholeEachTime = false;
    qint64 _secondStart = 0;  // the second whose text is in _buffer
    bool _haveMs = false;
    qint64 _ms = 0;
    std::size_t _length = 0;
    QByteArray _whole;
    char _buffer[48] = {};
};

// Pieces of this size are rendered and written in turn: small enough to stay
// in the cache, large enough that the calls cost nothing.
constexpr qsizetype kPieceBytes = 1 << 20;

// Renders the lines of a snapshot in order into buffers the caller gives.
class ExportRenderer {
public:
    // Lines [first, last) of `lines`; with `terminate`, each line ends with a
    // line feed instead of being joined to the one before.
    ExportRenderer(const RespSnapshot& lines, const ViewSettings& settings, qsizetype first = 0,
                   qsizetype last = -1, bool terminate = false)
        : _lines(lines),
          _stamps(settings.tsFormat),
          _hex(settings.rxAsHex),
          _endings(settings.showLineEndings),
          _stamped(settings.tsFormat != TimestampFormat::none),
          _terminate(terminate),
          _last(last < 0 ? lines.size() : std::min(last, lines.size())),
          _position(std::clamp<qsizetype>(first, 0, _last)) {
        // Every run but the last is full, so the first one's length is the runs' length.
        if (_position > 0 && lines.runCount() > 1) {
            const auto runLength = qsizetype(lines.run(0).size());
            _run = _position / runLength;
            _index = _position % runLength;
        } else {
            _index = _position;
        }
    }

    bool done() const { return _position >= _last; }

    // The buffer size that surely holds the next line.
    qsizetype roomForNextLine() {
        if (done()) {
            return 0;
        }
        const RespRecord line = _lines.run(_run)[std::size_t(_index)];
        return worstCase(line.length(), stamp(line).size());
    }

    // Renders whole lines into `out` while they surely fit; returns the bytes
    // written. At least one line fits when `capacity` >= roomForNextLine().
    qsizetype fill(char* const out, const std::size_t capacity) {
        char* p = out;
        char* const end = out + capacity;
        for (; !done(); ++_run, _index = 0) {
            const RecordRun records = _lines.run(_run);
            const auto stop = std::min(qsizetype(records.size()), _index + (_last - _position));
            for (; _index < stop; ++_index, ++_position) {
                const RespRecord line = records[std::size_t(_index)];
                const std::string_view stamp = this->stamp(line);
                if (end - p < worstCase(line.length(), stamp.size())) {
                    return p - out;
                }
                p = renderLine(p, line, stamp);
            }
            if (_index < qsizetype(records.size())) {
                break;  // the range ends inside this run
            }
        }
        return p - out;
    }

private:
    // Separator, prefix, stamp and its gap, ending; then per byte at most
    // "<CR>\n" in text mode or "FF " in hexadecimal.
    static qsizetype worstCase(qsizetype length, std::size_t stampLength) {
        return 1 + 10 + qsizetype(stampLength) + 2 + 8 + 5 * length;
    }

    std::string_view stamp(const RespRecord& line) {
        return _stamped ? _stamps.text(line.timestampUs) : std::string_view();
    }

    char* renderLine(char* p, const RespRecord& line, std::string_view stamp) {
        if (_started && !_terminate) {
            *p++ = '\n';
        }
        _started = true;
        if (line.isCommand()) {
            std::memcpy(p, "Command: ", 9);
            p += 9;
        } else {
            std::memcpy(p, "Response: ", 10);
            p += 10;
        }
        if (_stamped) {
            p = put(p, stamp);
            p[0] = ' ';
            p[1] = ' ';
            p += 2;
        }
        const QByteArrayView bytes = line.bytes();
        p = _hex ? putLineHex(p, bytes) : putLineText(p, bytes, _endings);
        if (_endings) {
            p = put(p, lineEndingMark(line.lineEnding(), _hex));
        }
        if (_terminate) {
            *p++ = '\n';
        }
        return p;
    }

    const RespSnapshot& _lines;
    TimeStampWriter _stamps;
    const bool _hex;
    const bool _endings;
    const bool _stamped;
    const bool _terminate;
    const qsizetype _last;
    qsizetype _position;
    bool _started = false;
    qsizetype _run = 0;
    qsizetype _index = 0;
};

}  // namespace

QString exportFileName(std::chrono::system_clock::time_point now) {
    const qint64 us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const qint64 ms = floorDiv(us, 1000);
    const int micros = static_cast<int>(us - ms * 1000);
    QString name = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
                       .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (micros != 0) {
        name += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    return name + QStringLiteral("_rx-data.txt");
}

bool renderExportPieces(const RespSnapshot& lines, const ViewSettings& settings,
                        const std::function<bool(QByteArrayView)>& take) {
    ExportRenderer renderer(lines, settings);
    std::vector<char> piece(static_cast<std::size_t>(kPieceBytes));
    while (!renderer.done()) {
        if (const auto room = std::size_t(renderer.roomForNextLine()); room > piece.size()) {
            piece.resize(room);  // one line longer than a piece
        }
        const qsizetype n = renderer.fill(piece.data(), piece.size());
        if (!take(QByteArrayView(piece.data(), n))) {
            return false;
        }
    }
    return true;
}

bool renderExportLines(const RespSnapshot& lines, qsizetype first, qsizetype last,
                       const ViewSettings& settings,
                       const std::function<bool(QByteArrayView)>& take) {
    ExportRenderer renderer(lines, settings, first, last, /*terminate=*/true);
    std::vector<char> piece;
    while (!renderer.done()) {
        const auto room = std::size_t(renderer.roomForNextLine());
        if (piece.size() < std::max(room, std::size_t(kPieceBytes))) {
            piece.resize(std::max(room, std::size_t(kPieceBytes)));
        }
        const qsizetype n = renderer.fill(piece.data(), piece.size());
        if (!take(QByteArrayView(piece.data(), n))) {
            return false;
        }
    }
    return true;
}

QByteArray renderExport(const RespSnapshot& lines, const ViewSettings& settings) {
    QByteArray out;
    renderExportPieces(lines, settings, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

QByteArray renderExport(const RespCollection& collection, const ViewSettings& settings) {
    return renderExport(collection.snapshot(), settings);
}

std::optional<QString> exportToFile(const QString& path, const RespSnapshot& lines,
                                    const ViewSettings& settings) {
    AtomicFileWriter file(path);
    if (auto error = file.open()) {
        return error;
    }
    renderExportPieces(lines, settings,
                       [&file](QByteArrayView piece) { return file.write(piece); });
    return file.commit();
}

QCoro::Task<std::optional<QString>> exportInBackground(QString path, RespSnapshot lines,
                                                       ViewSettings settings) {
    return runOffLoop([path = std::move(path), lines = std::move(lines),
                       settings = std::move(settings)]() -> std::optional<QString> {
        try {
            return exportToFile(path, lines, settings);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
}

}  // namespace quillon
