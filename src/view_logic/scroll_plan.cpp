#include "view_logic/scroll_plan.h"

#include <algorithm>

namespace quillon {

std::optional<ScrollPlan> planScroll(const std::vector<PaintedRow>& before,
                                     const std::vector<PaintedRow>& now, int height) {
    if (before.empty() || now.empty() || height <= 0) {
        return std::nullopt;
    }
    const PaintedRow& first = now.front();
    const auto same = [&](const PaintedRow& row) {
        return row.line == first.line && row.part == first.part;
    };
    const auto it = std::find_if(before.begin(), before.end(), same);
    if (it == before.end()) {
        return std::nullopt;
    }
    const int dy = it->y - first.y;
    if (dy < 0 || dy >= height || it->height != first.height) {
        return std::nullopt;
    }
    ScrollPlan plan{dy, dy > 0 ? std::max(0, first.y) : 0, height};
    // A row is kept while it is the same row, moved by dy, and all of what is
    // visible of it now was visible before.
    auto old = it;
    for (const PaintedRow& row : now) {
        const bool kept = old != before.end() && old->line == row.line && old->part == row.part &&
                          old->height == row.height && old->y == row.y + dy &&
                          std::min(row.y + row.height, height) + dy <= height;
        if (!kept) {
            plan.from = std::max(0, row.y);
            return plan;
        }
        ++old;
    }
    // Every row kept: below the last one lies background, unless the rows
    // moved or some rows went away (their pixels are still there).
    if (dy > 0 || old != before.end()) {
        plan.from = std::clamp(now.back().y + now.back().height, 0, height);
    }
    return plan;
}

}  // namespace quillon
