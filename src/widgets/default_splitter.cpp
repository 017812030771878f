/*
 * Draws a grip and turns mouse drags and arrow keys into dragUpdated and dragEnded signals; the
 * widget resizes nothing itself and leaves that to whoever listens. A press stores the pointer
 * position, each move reports the distance since the last one, and the release ends the drag.
 * _horizontal names the axis of movement, which decides the cursor, the grip, the keys and the
 * coordinate that counts.
 */
#include "widgets/default_splitter.h"

#include "widgets/accessible_role.h"
#include "widgets/hover_repaint.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillon {

namespace {
constexpr double kHandle = 12.0;  // the 24-pixel handle picture trimmed to half
}  // namespace

// Starts _horizontal as the opposite value so that the setHorizontal call below sees a change;
// otherwise it would return early and leave the cursor and description unset.
DefaultSplitter::DefaultSplitter(bool horizontal, QWidget* parent)
    : QWidget(parent), _horizontal(!horizontal) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Separator);  // a focusable separator moves
    setAccessibleName(QStringLiteral("Splitter"));
    setHorizontal(horizontal);
    repaintOnHover(this);
}

void DefaultSplitter::setHorizontal(bool horizontal) {
    if (horizontal == _horizontal) {
        return;
    }
    _horizontal = horizontal;
    setCursor(horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    setAccessibleDescription(horizontal ? QStringLiteral("Left and Right move it")
                                        : QStringLiteral("Up and Down move it"));
    update();
}

void DefaultSplitter::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = theme.focus;
    if (underMouse() || _dragging || hasFocus()) {
        // Stronger while it is the thing being worked on.
        colour = theme.onSurface;
        colour.setAlphaF(0.45);
    }
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    // The lines are drawn lying flat for vertical movement; a quarter turn stands them upright for
    // horizontal.
    if (_horizontal) {
        painter.rotate(90.0);
    }
    // Three lines across the axis, inside the 12 x 12 handle.
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    // 12 / 2 - 1.5 gives 4.5, which leaves room for the pen's round caps inside the handle.
    const double half = kHandle / 2 - 1.5;
    for (double y : {-4.0, 0.0, 4.0}) {
        painter.drawLine(QPointF(-half, y), QPointF(half, y));
    }
}

void DefaultSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _dragging = true;
    // Global coordinates, because the splitter may itself move during the drag and local ones
    // would shift with it.
    _last = event->globalPosition();
    update();
    event->accept();
}

void DefaultSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF now = event->globalPosition();
    // Only the movement along the axis counts; across it nothing moves.
    const double delta = _horizontal ? now.x() - _last.x() : now.y() - _last.y();
    // Moved on at each event, so a signal carries only the latest step, not the total.
    _last = now;
    if (delta != 0) {
        emit dragUpdated(delta);
    }
    event->accept();
}

void DefaultSplitter::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag leaves it running.
    if (!_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _dragging = false;
    update();
    emit dragEnded();
    event->accept();
}

void DefaultSplitter::keyPressEvent(QKeyEvent* event) {
    int direction = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            direction = _horizontal ? -1 : 0;
            break;
        case Qt::Key_Right:
            direction = _horizontal ? 1 : 0;
            break;
        case Qt::Key_Up:
            direction = _horizontal ? 0 : -1;
            break;
        case Qt::Key_Down:
            direction = _horizontal ? 0 : 1;
            break;
        default:
            break;
    }
    // Arrows across the axis and other keys go to the base class, so the parent may still use
    // them.
    if (direction == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Each key press is a short drag of its own.
    emit dragUpdated(direction * kKeyStep);
    emit dragEnded();
    event->accept();
}

}  // namespace quillon
