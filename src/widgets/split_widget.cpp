/*
 * Lays out a row or column of panes with a draggable splitter between neighbours. Sizes and
 * fractions live in a SplitLayout; resizes, axis changes and new identity keys go through
 * relayout(), which gives it the current extent before place() turns the sizes into pixel
 * geometry. A drag changes the layout directly and needs place() alone, as the extent stays the
 * same. The callback hears of drag ends only, so a new axis or key is not reported.
 */
#include "widgets/split_widget.h"

#include "widgets/default_splitter.h"

#include <QResizeEvent>

#include <cmath>

namespace quillon {

SplitWidget::SplitWidget(Qt::Orientation axis, const QList<QWidget*>& children,
                         const QList<double>& windowSplit, FractionsCallback onFractionsChanged,
                         QWidget* parent)
    : SplitWidget(axis, children, windowSplit, {}, std::move(onFractionsChanged), parent) {}

SplitWidget::SplitWidget(Qt::Orientation axis, const QList<QWidget*>& children,
                         const QList<double>& windowSplit, const QList<double>& minSizes,
                         FractionsCallback onFractionsChanged, QWidget* parent)
    : QWidget(parent),
      _axis(axis),
      _panes(children),
      _minSizes(minSizes),
      _layout(minSizes.isEmpty() ? SplitLayout(windowSplit) : SplitLayout(windowSplit, minSizes)),
      _onFractionsChanged(std::move(onFractionsChanged)) {
    setObjectName(QStringLiteral("splitWidget"));
    for (int i = 0; i < _panes.size(); ++i) {
        // Reparenting makes this widget the owner: the panes are deleted with it.
        _panes[i]->setParent(this);
        if (i + 1 < _panes.size()) {
            auto* splitter = new DefaultSplitter(axis == Qt::Horizontal, this);
            splitter->setObjectName(QStringLiteral("dividerKey %1").arg(i));
            // Splitter i sits between panes i and i + 1; the index is captured by value because
            // the loop variable is gone when the signal arrives.
            connect(splitter, &DefaultSplitter::dragUpdated, this, [this, i](double delta) {
                _layout.updateSpacing(delta, i);
                place();
            });
            connect(splitter, &DefaultSplitter::dragEnded, this, [this] {
                if (_onFractionsChanged) {
                    _onFractionsChanged(_layout.fractions());
                }
            });
            _splitters.append(splitter);
        }
    }
    // Tab goes pane, splitter, pane, in the order along the axis.
    for (int i = 0; i < _splitters.size(); ++i) {
        // Runs after the first loop because setTabOrder() needs both widgets in the same window,
        // which the shared parent ensures.
        setTabOrder(_panes[i], _splitters[i]);
        setTabOrder(_splitters[i], _panes[i + 1]);
    }
}

void SplitWidget::setAxis(Qt::Orientation axis) {
    if (axis == _axis) {
        return;
    }
    _axis = axis;
    for (DefaultSplitter* splitter : _splitters) {
        splitter->setHorizontal(axis == Qt::Horizontal);
    }
    relayout();
}

void SplitWidget::setIdentityKey(quint64 key, const QList<double>& windowSplit) {
    // _key starts at 0, so a first call with key 0 changes nothing and the split from the
    // constructor stays.
    if (key == _key) {
        return;
    }
    _key = key;
    _layout = _minSizes.isEmpty() ? SplitLayout(windowSplit) : SplitLayout(windowSplit, _minSizes);
    relayout();
}

void SplitWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void SplitWidget::relayout() {
    _layout.layout(_axis == Qt::Horizontal ? width() : height());
    place();
}

void SplitWidget::place() {
    const bool horizontal = _axis == Qt::Horizontal;
    const int extent = horizontal ? width() : height();
    const int across = horizontal ? height() : width();
    const QList<double> sizes = _layout.sizes();
    double position = 0;
    for (int i = 0; i < _panes.size(); ++i) {
        // Rounded edges, so the panes and splitters tile without gaps.
        const int start = int(std::lround(position));
        // The last pane ends at the widget's edge whatever the sizes add up to, so rounding leaves
        // no strip there.
        const int end = i + 1 == _panes.size() ? extent : int(std::lround(position + sizes[i]));
        const int length = std::max(0, end - start);
        _panes[i]->setGeometry(horizontal ? QRect(start, 0, length, across)
                                          : QRect(0, start, across, length));
        position += sizes[i];
        if (i < _splitters.size()) {
            // Rounds the same sum as the pane's end. With a first size of 100.4 the pane ends at
            // 100, the 12-pixel splitter covers 100 to 112, and the next pane starts at
            // round(112.4) = 112. This needs kThickness and kSplitterSize to be equal.
            const int s = int(std::lround(position));
            _splitters[i]->setGeometry(horizontal
                                           ? QRect(s, 0, DefaultSplitter::kThickness, across)
                                           : QRect(0, s, across, DefaultSplitter::kThickness));
            position += SplitLayout::kSplitterSize;
        }
    }
}

}  // namespace quillon
