#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace quillon {

// How a line is terminated; the index is what the settings files store.
enum class LineEnding { none = 0, lf = 1, cr = 2, crlf = 3 };

// The bytes of the ending: none "", lf 10, cr 13, crlf 13 10.
QByteArray asInt(LineEnding ending);
// "NONE", "LF", "CR", "CRLF".
QString lineEndingLabel(LineEnding ending);
// How a shown line ends: "<LF>", "<CR>", "<CR><LF>" as text, " 0A", " 0D",
// " 0D 0A" in hexadecimal, nothing for none.
std::string_view lineEndingMark(LineEnding ending, bool hex);
// The ending of a stored index, or nothing when the index is out of range.
std::optional<LineEnding> lineEndingFromIndex(qint64 index);

}  // namespace quillon
