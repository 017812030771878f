#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <string>

namespace quillon {

// The one writer of hexadecimal text in the program: two upper-case digits
// per byte, `separator` between pairs unless it is 0, written at `out` (room
// for 3 characters a byte with a separator, 2 without); returns the end.
template <class Char>
Char* putHexPairs(Char* out, QByteArrayView bytes, Char separator = Char(0)) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n == 0) {
        return out;
    }
    out[0] = Char(digits[in[0] >> 4]);
    out[1] = Char(digits[in[0] & 0xF]);
    out += 2;
    // Two loops, so the per-byte work has no test of the separator.
    if (separator == Char(0)) {
        for (qsizetype i = 1; i < n; ++i, out += 2) {
            out[0] = Char(digits[in[i] >> 4]);
            out[1] = Char(digits[in[i] & 0xF]);
        }
    } else {
        for (qsizetype i = 1; i < n; ++i, out += 3) {
            out[0] = separator;
            out[1] = Char(digits[in[i] >> 4]);
            out[2] = Char(digits[in[i] & 0xF]);
        }
    }
    return out;
}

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
