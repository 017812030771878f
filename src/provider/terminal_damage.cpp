/*
 * Keeps changed lines as ascending inclusive spans, the order both binary searches rely on; after
 * addAll() further additions are ignored until clear().
 */
#include "provider/terminal_damage.h"

#include <algorithm>
#include <limits>

namespace quillon {

void TerminalDamage::add(qint64 first, qint64 last) {
    if (_all || last < first) {
        return;
    }
    // Spans that overlap or touch the new one are folded into it.
    auto begin = std::lower_bound(_spans.begin(), _spans.end(), first,
                                  [](const Span& s, qint64 line) { return s.last + 1 < line; });
    auto end = begin;
    // With 1-3 and 8-9 held, adding 4-7 touches both and leaves the single span 1-9.
    while (end != _spans.end() && end->first <= last + 1) {
        first = std::min(first, end->first);
        last = std::max(last, end->last);
        ++end;
    }
    begin = _spans.erase(begin, end);
    _spans.insert(begin, Span{first, last});
    if (int(_spans.size()) <= kMaxSpans) {
        return;
    }
    // Too many: join the two neighbours with the smallest gap between them.
    std::size_t closest = 0;
    qint64 gap = std::numeric_limits<qint64>::max();
    for (std::size_t i = 0; i + 1 < _spans.size(); ++i) {
        const qint64 g = _spans[i + 1].first - _spans[i].last;
        if (g < gap) {
            gap = g;
            closest = i;
        }
    }
    // An add grows the list by at most one span, so one join restores the limit. The gap now
    // counts as changed too: 1-2 and 5-6 become 1-6.
    _spans[closest].last = _spans[closest + 1].last;
    _spans.erase(_spans.begin() + std::ptrdiff_t(closest) + 1);
}

void TerminalDamage::addAll() {
    _all = true;
    _spans.clear();
}

void TerminalDamage::clear() {
    _all = false;
    _spans.clear();
}

bool TerminalDamage::contains(qint64 line) const {
    if (_all) {
        return true;
    }
    const auto it = std::lower_bound(_spans.begin(), _spans.end(), line,
                                     [](const Span& s, qint64 l) { return s.last < l; });
    // This is the first span ending at or after the line, so no other can hold it.
    return it != _spans.end() && it->first <= line;
}

}  // namespace quillon
