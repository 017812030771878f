#pragma once

#include <QList>

namespace quillon {

// The arithmetic of the split view, kept apart from any widget: the pane
// fractions, the layout pass that restores the (proportionally shrunk)
// minimum sizes, and the drag update that takes from the shrinking side first
// and gives the growing side exactly what was taken. Plain value; any thread.
class SplitLayout {
public:
    static constexpr double kSplitterSize = 12.0;
    static constexpr double kMinPaneSize = 200.0;

    // One fraction per pane; every pane's minimum extent is kMinPaneSize.
    explicit SplitLayout(QList<double> fractions);
    SplitLayout(QList<double> fractions, QList<double> minSizes);

    // Two positive finite fractions, scaled to sum to 1; anything else (a
    // hand-edited or damaged file) gives 0.5 and 0.5.
    static QList<double> repairWindowSplit(const QList<double>& stored);

    int paneCount() const { return int(_fractions.size()); }
    const QList<double>& fractions() const { return _fractions; }
    // Whether the fractions sum to 1 (within rounding); stated, not enforced.
    bool _verifyFractionsSumTo1() const;

    // The layout pass for `axisExtent` logical pixels along the axis: raises
    // every pane below its minimum and takes the same share of every other
    // pane's excess. Returns the pane extents.
    QList<double> layout(double axisExtent);

    double axisExtent() const { return _axisExtent; }
    // Axis extent minus the splitters, as of the last layout pass.
    double available() const { return _available; }
    QList<double> sizes() const;

    double minSizeForIndex(int i) const;
    double minFractionForIndex0(int i) const;

    // A pointer movement of `delta` pixels along the axis on splitter
    // `splitterIndex` (between pane i and i+1), followed by a layout pass.
    void updateSpacing(double delta, int splitterIndex);
    // Add `delta` (a fraction) to the panes before / after the splitter,
    // walking outwards past panes at their minimum. Return what was applied.
    double updateSpacingBeforeSplitterIndex(double delta, int splitterIndex);
    double updateSpacingAfterSplitterIndex(double delta, int splitterIndex);
    void clampFraction(int i);

private:
    QList<double> _fractions;
    QList<double> _minSizes;
    double _axisExtent = 0;
    double _available = 0;
};

}  // namespace quillon
