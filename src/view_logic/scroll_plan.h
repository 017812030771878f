#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace quillon {

// One row as painted on a view: which text it shows (a line and a part of
// it, such as the offset a wrapped piece starts at) and where.
struct PaintedRow {
    qint64 line = 0;
    qint64 part = 0;
    int y = 0;
    int height = 0;
    bool operator==(const PaintedRow&) const = default;
};

// How to bring a view from what it painted to what it shows now without
// painting the rows it already has: move the painted pixels up by `dy` and
// paint the band above `top` and everything from `from` down.
struct ScrollPlan {
    int dy = 0;
    int top = 0;   // paint [0, top)
    int from = 0;  // paint [from, viewport height)
    bool operator==(const ScrollPlan&) const = default;
};

// Works out a ScrollPlan for a viewport `height` pixels high, from the rows
// painted before and the rows laid out now, both top to bottom. No plan when
// the rows did not move up by one distance (a jump, a reorder, a new layout):
// then the whole view is painted again. A plain function, no widgets.
std::optional<ScrollPlan> planScroll(const std::vector<PaintedRow>& before,
                                     const std::vector<PaintedRow>& now, int height);

}  // namespace quillon
