/*
 * Maps a line ending to its bytes, its label and its visible mark, and a stored index back to the
 * ending. Each switch names every enumerator; the return after it serves values outside the enum.
 */
#include "model/line_ending.h"

namespace quillon {

// The views point to string literals, so they stay valid for the whole run.
std::string_view lineEndingMark(LineEnding ending, bool hex) {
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

QByteArray asInt(LineEnding ending) {
    switch (ending) {
        case LineEnding::none:
            return {};
        case LineEnding::lf:
            return QByteArray("\n", 1);
        case LineEnding::cr:
            return QByteArray("\r", 1);
        case LineEnding::crlf:
            return QByteArray("\r\n", 2);
    }
    return {};
}

QString lineEndingLabel(LineEnding ending) {
    switch (ending) {
        case LineEnding::none:
            return QStringLiteral("NONE");
        case LineEnding::lf:
            return QStringLiteral("LF");
        case LineEnding::cr:
            return QStringLiteral("CR");
        case LineEnding::crlf:
            return QStringLiteral("CRLF");
    }
    return {};
}

std::optional<LineEnding> lineEndingFromIndex(qint64 index) {
    // Checked at full width: 4294967297 cast straight to the enum would be cut to 1, a valid
    // ending. The limit 3 must follow the last enumerator.
    if (index < 0 || index > 3) {
        return std::nullopt;
    }
    return static_cast<LineEnding>(index);
}

}  // namespace quillon
