/*
 * Converts raw bytes to text and back under one reading: a byte is the code point of the same
 * value, so positions agree between the bytes and their UTF-16 text. Hexadecimal output goes
 * through appendHex, which sizes the string and lets putHexPairs write into it in place. UTF-8
 * output differs in length, as a byte from 0x80 up takes two there.
 */
#include "shared/helpers.h"

#include <QRegularExpressionMatch>

namespace quillon {

namespace {

// Appends the bytes as hexadecimal pairs joined by `separator`.
void appendHex(QString& out, QByteArrayView bytes, QStringView separator) {
    // Without this return the size below would count -1 separators for no bytes.
    if (bytes.isEmpty()) {
        return;
    }
    const qsizetype at = out.size();
    // No separator or a single character is written in one pass: three bytes with " " need 2 * 3 +
    // 2 = 8 characters. A NUL separator takes the loop below, as putHexPairs reads 0 as no
    // separator.
    if (separator.isEmpty() || (separator.size() == 1 && !separator.front().isNull())) {
        const char16_t sep = separator.isEmpty() ? u'\0' : separator.front().unicode();
        out.resize(at + 2 * bytes.size() + (separator.isEmpty() ? 0 : bytes.size() - 1));
        putHexPairs(reinterpret_cast<char16_t*>(out.data()) + at, bytes, sep);
        return;
    }
    out.reserve(at + bytes.size() * (2 + separator.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        const qsizetype end = out.size();
        out.resize(end + 2);
        // data() is taken after the resize, which may move the buffer.
        putHexPairs(reinterpret_cast<char16_t*>(out.data()) + end, bytes.sliced(i, 1));
    }
}

}  // namespace

QString toAscii(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}

QString toHexString(QByteArrayView bytes, const QString& separator,
                    const QRegularExpression* commentFilter) {
    QString out;
    if (!commentFilter) {
        appendHex(out, bytes, separator);
        return out;
    }
    const QString text = toAscii(bytes);
    const QRegularExpressionMatch match = commentFilter->match(text);
    if (!match.hasMatch()) {
        appendHex(out, bytes, u" ");
        return out;
    }
    const qsizetype start = match.capturedStart();
    appendHex(out, bytes.first(start), u" ");
    out.append(separator);
    out.append(QStringView(text).mid(start));
    return out;
}

QByteArray latin1Bytes(QStringView text) {
    // Left uninitialised because the loop writes every byte of it.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (const QChar c : text) {
        *dst++ = static_cast<char>(c.unicode() & 0xFF);
    }
    return out;
}

char* putLatin1AsUtf8(QByteArrayView bytes, char* out) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // Two bytes suffice up to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        if (byte < 0x80) {
            *out++ = char(byte);
        } else {
            *out++ = char(0xC0 | (byte >> 6));
            *out++ = char(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string latin1ToUtf8(QByteArrayView bytes) {
    // Sized for the worst case of two bytes each, then cut to the length written.
    std::string out(std::size_t(2 * bytes.size()), '\0');
    out.resize(std::size_t(putLatin1AsUtf8(bytes, out.data()) - out.data()));
    return out;
}

}  // namespace quillon
