#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace quillon {

// The one text form of a recorded line's bytes, in the forms its readers
// need: the shown text (hexadecimal pairs, or Latin-1 text with the
// line-ending marks, breaks as line feeds, no mark delimiters), the export
// and capture text in UTF-8, and the UTF-16 subject a regular expression runs
// on. ResponseRowText builds the same shown text piecewise for the line view,
// its hexadecimal parts through appendShownHex().

// The shown text of `bytes`, whole: what the chat view and a copy read.
QString shownLineText(QByteArrayView bytes, bool hex, bool showLineEndings);

// `text` with one cell per character: control characters as their pictures,
// so nothing shifts the columns that selection and wrapping count.
QString withControlPictures(const QString& text);
// The character shown in the cell of `u`, as withControlPictures() draws it.
inline char16_t controlPicture(char16_t u) {
    if (u < 0x20) {
        return char16_t(0x2400 + u);
    }
    if (u == 0x7F) {
        return 0x2421;
    }
    if (u >= 0x80 && u < 0xA0) {
        return 0xFFFD;
    }
    return u == 0xAD ? u'-' : u;
}

// The shown hexadecimal text of `bytes`, pairs split by spaces ("41 0D"):
// its length, and its part [from, to) appended to `out`, so a long line's
// text can be drawn piece by piece.
inline qint64 shownHexLength(QByteArrayView bytes) {
    return bytes.isEmpty() ? 0 : 3 * qint64(bytes.size()) - 1;
}
void appendShownHex(QString& out, QByteArrayView bytes, qint64 from, qint64 to);

// Export and capture text, written at `out`, which has room for three bytes
// per byte of `bytes` (hexadecimal) or for the marks (text): returns the end.
char* putLineHex(char* out, QByteArrayView bytes);
char* putLineText(char* out, QByteArrayView bytes, bool showLineEndings);

// The subjects a pattern runs on: the Latin-1 text of a line's bytes and their
// run-together upper-case hexadecimal text (41420D), widened to UTF-16 into
// buffers reused from line to line. A view stays valid until the next call.
class RegexSubject {
public:
    RegexSubject();
    QStringView text(QByteArrayView bytes);
    QStringView hex(QByteArrayView bytes);
    std::size_t memoryUsage() const {
        return (_text.capacity() + _hex.capacity()) * sizeof(char16_t);
    }

private:
    std::vector<char16_t> _text;
    std::vector<char16_t> _hex;
};

}  // namespace quillon
