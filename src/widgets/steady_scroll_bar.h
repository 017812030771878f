#pragma once

#include <QRect>
#include <QScrollBar>

namespace quillon {

// A scroll bar that repaints only when what it shows changes. A view that
// follows a growing list moves the range on every refresh, but once the
// slider sits at its least length at the end, nothing on the bar moves; a
// plain bar would still repaint itself, its frame and the panes beneath.
// Range and value always stay current, for the pointer, keys and screen
// readers. GUI thread.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint of the bar depends on, beyond its state and size.
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    Look _painted;
    bool _hasPainted = false;
    bool _lookPending = false;
};

}  // namespace quillon
