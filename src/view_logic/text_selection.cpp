/*
 * Cuts a selection down to one line: its first line starts at the begin offset, its last stops at
 * the end offset, and lines between are taken whole.
 */
#include "view_logic/text_selection.h"

namespace quillon {

std::pair<qint64, qint64> TextSelection::rangeOn(qint64 line, qint64 length) const {
    if (!touches(line)) {
        return {0, 0};
    }
    length = std::max<qint64>(0, length);
    const TextPosition from = begin();
    const TextPosition to = end();
    const qint64 first = line == from.line ? std::clamp<qint64>(from.offset, 0, length) : 0;
    const qint64 last = line == to.line ? std::clamp<qint64>(to.offset, 0, length) : length;
    return {first, std::max(first, last)};
}

}  // namespace quillon
