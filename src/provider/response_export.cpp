#include "provider/response_export.h"

#include "core/file_io.h"
#include "model/resp_collection.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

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

std::string_view lineEndingText(LineEnding ending, bool hex) {
    switch (ending) {
        case LineEnding::none:
            return {};
        case LineEnding::lf:
            return hex ? " 0A" : "<LF>";
        case LineEnding::cr:
            return hex ? " 0D" : "<CR>";
        case LineEnding::crlf:
            return hex ? " 0D 0A" : "<CR><LF>";
    }
    return {};
}

// Time stamps as the lines render them, with the local-time conversion done
// once per second of traffic rather than once per line.
class TimeStampWriter {
public:
    explicit TimeStampWriter(TimestampFormat format) : _format(format) {}

    // The UTF-8 text of the stamp for `us` microseconds since the epoch.
    std::string_view text(qint64 us) {
        if (_format == TimestampFormat::none) {
            return {};
        }
        if (_format == TimestampFormat::ms) {
            // Truncated toward zero, as the millisecond count is defined.
            const auto result = std::to_chars(_buffer, _buffer + sizeof _buffer, us / 1000);
            return {_buffer, static_cast<std::size_t>(result.ptr - _buffer)};
        }
        const qint64 second = floorDiv(us, 1'000'000);
        if (!_haveSecond || second != _second) {
            _secondText = formatMicros(TimestampFormat::hhmmss, second * 1'000'000).toUtf8();
            _second = second;
            _haveSecond = true;
        }
        if (_format == TimestampFormat::hhmmss) {
            return {_secondText.constData(), static_cast<std::size_t>(_secondText.size())};
        }
        const auto millis = static_cast<int>(floorDiv(us, 1000) - second * 1000);
        const auto len = static_cast<std::size_t>(_secondText.size());
        if (len + 4 > sizeof _buffer) {
            _fallback = formatMicros(_format, us).toUtf8();
            return {_fallback.constData(), static_cast<std::size_t>(_fallback.size())};
        }
        std::memcpy(_buffer, _secondText.constData(), len);
        _buffer[len] = ':';
        _buffer[len + 1] = static_cast<char>('0' + millis / 100);
        _buffer[len + 2] = static_cast<char>('0' + millis / 10 % 10);
        _buffer[len + 3] = static_cast<char>('0' + millis % 10);
        return {_buffer, len + 4};
    }

private:
    TimestampFormat _format;
    bool _haveSecond = false;
    qint64 _second = 0;
    QByteArray _secondText;
    QByteArray _fallback;
    char _buffer[48];
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* putHex(char* out, QByteArrayView bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            *out++ = ' ';
        }
        *out++ = kHexDigits[in[i] >> 4];
        *out++ = kHexDigits[in[i] & 0xF];
    }
    return out;
}

// The Latin-1 text in UTF-8, carriage returns as line feeds or both with their
// marks, and the marker delimiter (0xB3) dropped.
char* putText(char* out, QByteArrayView bytes, bool showLineEndings) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    // Most lines are plain ASCII without CR or LF and are copied as they are;
    // the check is branch-free so the compiler can vectorise it.
    unsigned plain = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        plain &= static_cast<unsigned>(in[i] < 0x80) & static_cast<unsigned>(in[i] != '\n') &
                 static_cast<unsigned>(in[i] != '\r');
    }
    if (plain) {
        if (bytes.isEmpty()) {
            return out;  // an empty line may have no data pointer at all
        }
        std::memcpy(out, in, static_cast<std::size_t>(bytes.size()));
        return out + bytes.size();
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            if (b == '\n' || b == '\r') {
                if (showLineEndings) {
                    out = put(out, b == '\n' ? "<LF>" : "<CR>");
                }
                *out++ = '\n';
            } else {
                *out++ = static_cast<char>(b);
            }
        } else if (b != 0xB3) {
            *out++ = static_cast<char>(0xC0 | (b >> 6));
            *out++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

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

QByteArray renderExport(const RespCollection& collection, const ViewSettings& settings) {
    const qsizetype count = collection.size();
    QByteArray out;
    if (count == 0) {
        return out;
    }
    const bool hex = settings.rxAsHex;
    const bool endings = settings.showLineEndings;
    const bool stamped = settings.tsFormat != TimestampFormat::none;

    // One pass over the sizes so the text is written into a single buffer.
    qsizetype dataBytes = 0;
    for (qsizetype i = 0; i < count; ++i) {
        dataBytes += collection.bytesAt(i).size();
    }
    constexpr qsizetype kFixedPerLine = 1 + 10 + 2 + 8;  // separator, prefix, gap, ending
    out.resize(count * (kFixedPerLine + 14) + (hex ? 3 : 1) * dataBytes);

    TimeStampWriter stamps(settings.tsFormat);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView bytes = collection.bytesAt(i);
        const std::string_view stamp = stamped ? stamps.text(collection.timestampUsAt(i)) : "";
        // Worst case per byte: "<CR>\n" in text mode, "FF " in hex mode.
        const qsizetype need =
            kFixedPerLine + static_cast<qsizetype>(stamp.size()) + 5 * bytes.size();
        if (pos + need > out.size()) {
            out.resize(std::max(out.size() * 2, pos + need));
        }
        char* const start = out.data() + pos;
        char* p = start;
        if (i > 0) {
            *p++ = '\n';
        }
        p = put(p, collection.isCommandAt(i) ? "Command: " : "Response: ");
        if (stamped) {
            p = put(p, stamp);
            p = put(p, "  ");
        }
        p = hex ? putHex(p, bytes) : putText(p, bytes, endings);
        if (endings) {
            p = put(p, lineEndingText(collection.lineEndingAt(i), hex));
        }
        pos += p - start;
    }
    out.resize(pos);
    return out;
}

std::optional<QString> writeExport(const QString& path, const QByteArray& content) {
    return writeFileAtomic(path, content);
}

}  // namespace quillon
