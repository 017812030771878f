/*
 * Paints a label's text elided to its current width, and lowers its minimum width so that layouts
 * may squeeze it.
 */
#include "widgets/elided_label.h"

#include <QPainter>

#include <algorithm>

namespace quillon {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode, int minChars)
    : QLabel(parent), _mode(mode), _minChars(minChars) {}

QSize ElidedLabel::minimumSizeHint() const {
    // With 8-pixel digits and _minChars 10 the minimum is 80 pixels, but a 50-pixel text asks for
    // just 50.
    return QSize(
        std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QLatin1Char('0')) * _minChars),
        QLabel::minimumSizeHint().height());
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), _mode, width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), int(alignment()), shownText());
}

}  // namespace quillon
