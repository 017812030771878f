/*
 * Divides an axis among panes by fractions, so that a resize keeps their proportions as far as the
 * minimum sizes allow. A layout pass records the extent and the available room, which the minimums
 * and later drags depend on, so it must run before updateSpacing has any effect. A drag shrinks
 * one side, gives the other what was really freed, and runs the layout again.
 */
#include "view_logic/split_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillon {

SplitLayout::SplitLayout(QList<double> fractions)
    : SplitLayout(fractions, QList<double>(fractions.size(), kMinPaneSize)) {}

SplitLayout::SplitLayout(QList<double> fractions, QList<double> minSizes)
    : _fractions(std::move(fractions)), _minSizes(std::move(minSizes)) {
    // Evens out the two lists: missing minimums become kMinPaneSize and surplus ones are dropped,
    // so one index serves both.
    _minSizes.resize(_fractions.size(), kMinPaneSize);
}

QList<double> SplitLayout::repairWindowSplit(const QList<double>& stored) {
    const QList<double> fallback{0.5, 0.5};
    if (stored.size() != 2) {
        return fallback;
    }
    for (double f : stored) {
        if (!std::isfinite(f) || f <= 0) {
            return fallback;
        }
    }
    const double sum = stored[0] + stored[1];
    // Two finite values can still add up to infinity, and dividing by that would give zeros.
    if (!std::isfinite(sum)) {
        return fallback;
    }
    if (std::abs(sum - 1.0) <= 1e-9) {
        return stored;
    }
    return {stored[0] / sum, stored[1] / sum};
}

bool SplitLayout::_verifyFractionsSumTo1() const {
    double sum = 0;
    for (double f : _fractions) {
        sum += f;
    }
    return std::abs(sum - 1.0) <= 1e-9;
}

double SplitLayout::minSizeForIndex(int i) const {
    double total = 0;
    for (double m : _minSizes) {
        total += m;
    }
    if (total > _available) {
        // When the minimums do not fit they shrink in proportion: two of 200 in 300 pixels become
        // 150 each.
        return _available > 0 ? _minSizes[i] * _available / total : 0.0;
    }
    return _minSizes[i];
}

double SplitLayout::minFractionForIndex0(int i) const {
    // Without any room (a widget not laid out yet) nothing can be restored.
    return _available > 0 ? minSizeForIndex(i) / _available : 0.0;
}

QList<double> SplitLayout::layout(double axisExtent) {
    _axisExtent = axisExtent;
    _available = axisExtent - kSplitterSize * std::max(0, paneCount() - 1);
    // Without room the fractions stay untouched, so the proportions are still there once the
    // widget gets an extent.
    if (_available <= 0) {
        return sizes();
    }
    double spare = 0;
    double required = 0;
    for (int i = 0; i < paneCount(); ++i) {
        const double d = _fractions[i] - minFractionForIndex0(i);
        if (d >= 0) {
            spare += d;
        } else {
            required -= d;
        }
    }
    if (required > 0) {
        // At an extent of 1012, two panes share 1000 and each needs 0.2. Fractions 0.1 and 0.9
        // give required 0.1 and spare 0.7, so the second gives up a seventh of its excess and they
        // end at 0.2 and 0.8. The cap at 1.0 keeps donors from falling below their own minimum.
        const double factor = spare == 0 ? 1.0 : std::min(required / spare, 1.0);
        for (int i = 0; i < paneCount(); ++i) {
            const double m = minFractionForIndex0(i);
            const double d = _fractions[i] - m;
            if (d >= 0) {
                _fractions[i] -= d * factor;
            } else {
                _fractions[i] = m;
            }
        }
    }
    return sizes();
}

QList<double> SplitLayout::sizes() const {
    QList<double> result;
    result.reserve(paneCount());
    for (double f : _fractions) {
        result.append(_available > 0 ? _available * f : 0.0);
    }
    return result;
}

void SplitLayout::updateSpacing(double delta, int splitterIndex) {
    if (_axisExtent <= 0 || splitterIndex < 0 || splitterIndex + 1 >= paneCount()) {
        return;
    }
    // Divided by the whole extent, splitters included, so the splitter moves
    // by available / extent of the pointer's movement.
    const double fractionalDelta = delta / _axisExtent;
    if (fractionalDelta <= 0) {
        // The shrinking side goes first because it may run out: from 0.5 and 0.5 with minimums of
        // 0.2, a delta of -0.4 applies only -0.3, and the other side grows by 0.3, which preserves
        // the sum.
        const double applied = updateSpacingBeforeSplitterIndex(fractionalDelta, splitterIndex);
        updateSpacingAfterSplitterIndex(-applied, splitterIndex);
    } else {
        const double applied = updateSpacingAfterSplitterIndex(-fractionalDelta, splitterIndex);
        updateSpacingBeforeSplitterIndex(-applied, splitterIndex);
    }
    layout(_axisExtent);
}

double SplitLayout::updateSpacingBeforeSplitterIndex(double delta, int splitterIndex) {
    const double start = delta;
    for (int index = splitterIndex; index >= 0; --index) {
        _fractions[index] += delta;
        const double m = minFractionForIndex0(index);
        if (_fractions[index] >= m) {
            clampFraction(index);
            return start;
        }
        // What this pane could not give, still negative, moves on to the next pane outwards;
        // whatever is left after the last one is subtracted from the result.
        delta = _fractions[index] - m;
        clampFraction(index);
    }
    return start - delta;
}

double SplitLayout::updateSpacingAfterSplitterIndex(double delta, int splitterIndex) {
    const double start = delta;
    for (int index = splitterIndex + 1; index < paneCount(); ++index) {
        _fractions[index] += delta;
        const double m = minFractionForIndex0(index);
        if (_fractions[index] >= m) {
            clampFraction(index);
            return start;
        }
        delta = _fractions[index] - m;
        clampFraction(index);
    }
    return start - delta;
}

void SplitLayout::clampFraction(int i) {
    // std::clamp needs its lower bound not above 1.0, which holds because minSizeForIndex shrinks
    // the minimums to the available room.
    _fractions[i] = std::clamp(_fractions[i], minFractionForIndex0(i), 1.0);
}

}  // namespace quillon
