#include "widgets/steady_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace quillon {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return Look{
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange || !_hasPainted) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Views set range and value one after the other; only where they end
    // up counts. Looked at before the next paint of the window, which is
    // posted behind this.
    if (!_lookPending) {
        _lookPending = true;
        QTimer::singleShot(0, this, [this] {
            _lookPending = false;
            if (look() != _painted) {
                update();
            }
        });
    }
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    _painted = look();
    _hasPainted = true;
    QScrollBar::paintEvent(event);
}

}  // namespace quillon
