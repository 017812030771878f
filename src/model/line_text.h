#pragma once

#include <QByteArrayView>

#include <string_view>

namespace quillon {

// The byte that starts and ends grey text in a received line: 0xB3, "³" in
// Latin-1. A view shows the text between two of them grey and never shows
// the byte itself.
inline constexpr unsigned char kMarkDelimiter = 0xB3;

// The one reading of a line's bytes as text, shared by everything that shows
// or writes a line. Walks `bytes` in order and tells `sink`:
//   run(from, to)    bytes [from, to) read as Latin-1, never an empty run;
//   delimiter()      a mark delimiter: grey text starts or ends;
//   mark(text)       "<LF>" or "<CR>", with line endings shown: the ending
//                    about to break, between two delimiter() calls;
//   lineBreak()      a line feed or a carriage return: the text breaks.
template <class Sink>
void walkLineText(QByteArrayView bytes, bool showLineEndings, Sink& sink) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        if (c != '\n' && c != '\r' && c != kMarkDelimiter) {
            continue;
        }
        if (i > runStart) {
            sink.run(runStart, i);
        }
        runStart = i + 1;
        if (c == kMarkDelimiter) {
            sink.delimiter();
            continue;
        }
        if (showLineEndings) {
            sink.delimiter();
            sink.mark(c == '\n' ? std::string_view("<LF>") : std::string_view("<CR>"));
            sink.delimiter();
        }
        sink.lineBreak();
    }
    if (n > runStart) {
        sink.run(runStart, n);
    }
}

}  // namespace quillon
