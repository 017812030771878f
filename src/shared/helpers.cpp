#include "shared/helpers.h"

#include <QRegularExpressionMatch>

namespace quillon {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Appends the bytes as hexadecimal pairs joined by `separator`.
void appendHex(QString& out, QByteArrayView bytes, QStringView separator) {
    out.reserve(out.size() + bytes.size() * (2 + separator.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out.append(QChar(kHexDigits[byte >> 4]));
        out.append(QChar(kHexDigits[byte & 0x0F]));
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
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (const QChar c : text) {
        *dst++ = static_cast<char>(c.unicode() & 0xFF);
    }
    return out;
}

}  // namespace quillon
