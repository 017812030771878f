#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <string>

namespace quillon {

// The digits of every hexadecimal text of bytes, upper case.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// One character per byte, its code the byte value (the Latin-1 reading).
QString toAscii(QByteArrayView bytes);

// Two upper-case hexadecimal digits per byte joined by `separator`. With a
// `commentFilter`, the bytes before its first match are joined by single
// spaces, then `separator`, then the rest of the text unchanged.
QString toHexString(QByteArrayView bytes, const QString& separator = {},
                    const QRegularExpression* commentFilter = nullptr);

// Low 8 bits of each UTF-16 code unit.
QByteArray latin1Bytes(QStringView text);

// Writes `bytes`, read as code points U+0000..U+00FF, as UTF-8 at `out`, which
// has room for twice their count; returns the end of what was written.
char* putLatin1AsUtf8(QByteArrayView bytes, char* out);
// The UTF-8 form of `bytes` read as code points U+0000..U+00FF.
std::string latin1ToUtf8(QByteArrayView bytes);

}  // namespace quillon
