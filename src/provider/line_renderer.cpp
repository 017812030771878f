#include "provider/line_renderer.h"

#include "model/line_text.h"
#include "shared/helpers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quillon {

namespace {

char* put(char* out, std::string_view text) {
    if (text.empty()) {
        return out;  // an empty view may have no data pointer
    }
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

QString shownLineText(QByteArrayView bytes, bool hex, bool showLineEndings) {
    if (hex) {
        QString text;
        appendShownHex(text, bytes, 0, shownHexLength(bytes));
        return text;
    }
    struct Sink {
        QByteArrayView bytes;
        QString text;
        void run(qsizetype from, qsizetype to) {
            text += QLatin1String(bytes.data() + from, to - from);
        }
        void delimiter() {}
        void mark(std::string_view m) { text += QLatin1String(m.data(), qsizetype(m.size())); }
        void lineBreak() { text += QLatin1Char('\n'); }
    } sink{bytes, {}};
    sink.text.reserve(bytes.size());
    walkLineText(bytes, showLineEndings, sink);
    return sink.text;
}

QString withControlPictures(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        c = QChar(controlPicture(c.unicode()));
    }
    return out;
}

void appendShownHex(QString& out, QByteArrayView bytes, qint64 from, qint64 to) {
    const qint64 length = shownHexLength(bytes);
    from = std::clamp<qint64>(from, 0, length);
    to = std::clamp<qint64>(to, from, length);
    if (from == to) {
        return;
    }
    // Offset o shows byte o / 3 (o % 3 == 2: the space after it). The pairs
    // from the one holding `from` to the one holding `to` are written whole,
    // then trimmed to [from, to).
    const qint64 firstByte = from / 3;
    const qint64 endByte = to / 3 + 1;
    const QByteArrayView pairs = bytes.sliced(firstByte, endByte - firstByte);
    const qsizetype at = out.size();
    out.resize(at + qsizetype(shownHexLength(pairs)));
    putHexPairs(reinterpret_cast<char16_t*>(out.data()) + at, pairs, u' ');
    out.truncate(at + qsizetype(to - 3 * firstByte));
    out.remove(at, qsizetype(from - 3 * firstByte));
}

char* putLineHex(char* out, QByteArrayView bytes) {
    return putHexPairs(out, bytes, ' ');
}

char* putLineText(char* out, QByteArrayView bytes, bool showLineEndings) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    // Most lines are plain ASCII without CR or LF and are copied as they are;
    // the check is branch-free so the compiler can vectorise it.
    unsigned plain = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        plain &= static_cast<unsigned>(in[i] < 0x80) & static_cast<unsigned>(in[i] != '\n') &
                 static_cast<unsigned>(in[i] != '\r');
    }
    if (plain) {
        return put(out, std::string_view(bytes.data(), std::size_t(bytes.size())));
    }
    struct Sink {
        QByteArrayView bytes;
        char* out;
        void run(qsizetype from, qsizetype to) {
            out = putLatin1AsUtf8(bytes.sliced(from, to - from), out);
        }
        void delimiter() {}
        void mark(std::string_view m) { out = put(out, m); }
        void lineBreak() { *out++ = '\n'; }
    } sink{bytes, out};
    walkLineText(bytes, showLineEndings, sink);
    return sink.out;
}

RegexSubject::RegexSubject() {
    // Non-null buffers even for empty lines.
    _text.reserve(128);
    _hex.reserve(256);
}

QStringView RegexSubject::text(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    _text.resize(std::size_t(n));
    char16_t* text = _text.data();
    for (qsizetype i = 0; i < n; ++i) {
        text[i] = in[i];
    }
    return QStringView(text, n);
}

QStringView RegexSubject::hex(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    _hex.resize(std::size_t(2 * n));
    putHexPairs(_hex.data(), bytes);
    return QStringView(_hex.data(), 2 * n);
}

}  // namespace quillon
