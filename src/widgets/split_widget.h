#pragma once

#include "view_logic/split_layout.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace quillon {

class DefaultSplitter;

// A resizable split of panes along one axis with a 12-pixel DefaultSplitter
// between neighbours. The arithmetic lives in SplitLayout; this widget only
// places the panes and splitters at every resize and drag, and reports the
// fractions at the end of every drag, moved or not. GUI thread.
class SplitWidget : public QWidget {
    Q_OBJECT
public:
    using FractionsCallback = std::function<void(const QList<double>&)>;

    SplitWidget(Qt::Orientation axis, const QList<QWidget*>& children,
                const QList<double>& windowSplit, FractionsCallback onFractionsChanged,
                QWidget* parent = nullptr);
    // The same with each pane's least extent given (else SplitLayout's default).
    SplitWidget(Qt::Orientation axis, const QList<QWidget*>& children,
                const QList<double>& windowSplit, const QList<double>& minSizes,
                FractionsCallback onFractionsChanged, QWidget* parent = nullptr);

    Qt::Orientation axis() const { return _axis; }
    // Keeps the fractions; only the direction changes.
    void setAxis(Qt::Orientation axis);

    // While `key` stays the same the split keeps its own fractions; a new key
    // starts again from `windowSplit`.
    void setIdentityKey(quint64 key, const QList<double>& windowSplit);

    const QList<double>& fractions() const { return _layout.fractions(); }
    const SplitLayout& splitLayout() const { return _layout; }
    QWidget* pane(int i) const { return _panes.value(i); }
    DefaultSplitter* splitter(int i) const { return _splitters.value(i); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void place();

    Qt::Orientation _axis;
    QList<QWidget*> _panes;
    QList<DefaultSplitter*> _splitters;
    QList<double> _minSizes;  // empty: the default
    SplitLayout _layout;
    FractionsCallback _onFractionsChanged;
    quint64 _key = 0;
};

}  // namespace quillon
