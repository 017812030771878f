/*
 * Keeps the top line of a terminal view steady as lines arrive, with sync and setValue both
 * deciding whether it follows the bottom.
 */
#include "view_logic/terminal_scroll_position.h"

#include <algorithm>

namespace quillon {

void TerminalScrollPosition::sync(qint64 scrolled, int stored, int modelRows, int visibleRows) {
    _scrolled = scrolled;
    _stored = stored;
    _maximum = std::max(0, stored + modelRows - visibleRows);
    if (_following) {
        _top = oldest() + _maximum;
        return;
    }
    // If the held line has dropped out of the store, the oldest stored one takes its place.
    const qint64 index = std::clamp<qint64>(_top - oldest(), 0, _maximum);
    _top = oldest() + index;
    _following = index == _maximum;
}

void TerminalScrollPosition::setValue(int value) {
    const int index = std::clamp(value, 0, _maximum);
    _top = oldest() + index;
    _following = index == _maximum;
}

}  // namespace quillon
