#pragma once

#include <QtGlobal>

#include <vector>

namespace quillon {

// The lines of a terminal's line store that changed since a view last
// painted, by line number (TerminalModel::scrolledLineCount() numbering), so
// that a scroll of the screen changes none of the lines it only moved. Kept
// as a few disjoint spans: nearby spans merge once there are too many, so a
// storm of scattered changes costs a bounded amount. Plain value, any thread.
class TerminalDamage {
public:
    static constexpr int kMaxSpans = 8;

    struct Span {
        qint64 first = 0;
        qint64 last = -1;
        bool operator==(const Span&) const = default;
    };

    void add(qint64 first, qint64 last);
    // Everything changed (a resize, a reset): no span is worth keeping.
    void addAll();
    void clear();

    bool isAll() const { return _all; }
    bool isEmpty() const { return !_all && _spans.empty(); }
    bool contains(qint64 line) const;
    // Ascending, neither overlapping nor touching; empty when isAll().
    const std::vector<Span>& spans() const { return _spans; }

private:
    std::vector<Span> _spans;
    bool _all = false;
};

}  // namespace quillon
