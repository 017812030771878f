/*
 * Turns mouse, keyboard and menu input on a scrolling text view into selection changes, clipboard
 * text and scroll bar moves, while subclasses supply hit testing, the selected text and the
 * painting through virtual hooks. A left press starts or extends the one selection, moves with the
 * button held extend it and the release finishes it. Each of these steps ends in
 * selectionChanged(), which updates "Copy" and repaints. A timer repeats the last drag step while
 * the pointer rests past an edge. The jump button's visibility is tied to the following state.
 */
#include "pages/response_pane/traffic_view.h"

#include "core/repaint_pacer.h"
#include "widgets/enter_press.h"
#include "widgets/hover_repaint.h"
#include "widgets/icons.h"
#include "widgets/steady_scroll_bar.h"
#include "widgets/theme.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace quillon {

namespace {
constexpr int kDragTickMs = 50;  // scrolling pace while a drag rests past an edge
constexpr int kJumpInset = 20;   // from the right and bottom edges
constexpr int kJumpPicture = 16;
}  // namespace

JumpToNewestButton::JumpToNewestButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("jumpToNewest"));
    setToolTip(QStringLiteral("Jump to newest"));
    setAccessibleName(QStringLiteral("Jump to newest"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    pressOnEnter(this);
    resize(sizeHint());
    repaintOnHover(this);
}

void JumpToNewestButton::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow: in the 40 by 40 button the disc ends at y = 38, and
    // the shadow, 1.5 lower, at 39.5.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A soft shadow, then the disc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.jumpShadow);
    painter.drawEllipse(circle.translated(0, 1.5));
    QColor fill = theme.primary;
    if (underMouse() || isDown()) {
        fill = fill.lighter(isDown() ? 130 : 115);
    }
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(theme.onPrimary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(3, 3, -3, -3));
    }
    // An arrow down to a line: to the end of the list.
    QRect target(QPoint(0, 0), QSize(kJumpPicture, kJumpPicture));
    target.moveCenter(circle.center().toPoint());
    tintedIcon(IconName::toBottom, theme, IconRole::onPrimary).paint(&painter, target);
}

TrafficView::TrafficView(QWidget* parent)
    : QAbstractScrollArea(parent),
      _pacer(new RepaintPacer(this, kAppendIntervalMs, kStreamIntervalMs, kStreamSettleMs)) {
    installVisibleRowsAccessibility();  // before anything asks for this view's interface
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // Qt no longer clears the background before a paint, so a subclass must fill every pixel of
    // the area it is asked to paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    _copyAction = new QAction(tr("Copy"), this);
    _copyAction->setShortcuts(
        {QKeySequence(QKeySequence::Copy), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    // Limited to this view and its children, so a copy key pressed elsewhere in the window does
    // not land here.
    _copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    _copyAction->setEnabled(false);
    connect(_copyAction, &QAction::triggered, this, &TrafficView::copy);
    addAction(_copyAction);
    _selectAllAction = new QAction(tr("Select All"), this);
    _selectAllAction->setShortcut(QKeySequence::SelectAll);
    _selectAllAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(_selectAllAction, &QAction::triggered, this, &TrafficView::selectAll);
    addAction(_selectAllAction);

    _dragTimer.setInterval(kDragTickMs);
    connect(&_dragTimer, &QTimer::timeout, this, &TrafficView::onDragTick);
    // The hook is virtual and is looked up when the signal fires, so the subclass's version runs
    // although it is connected in the base constructor.
    connect(_pacer, &RepaintPacer::due, this, &TrafficView::refreshDue);

    // A child of the view, not of the viewport: QWidget::scroll() moves a widget's children along
    // with its pixels, and repaintMoved() scrolls the viewport.
    _jumpButton = new JumpToNewestButton(this);
    _jumpButton->hide();
    connect(_jumpButton, &QAbstractButton::clicked, this, [this] { jumpToEnd(); });
}

// The viewport follows every resize of the view, so the button is placed here.
void TrafficView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    placeJumpButton();
}

void TrafficView::placeJumpButton() {
    // Measured from the whole view, scroll bar included: a view of 500 by 300 puts the 40 by 40
    // button at (440, 240).
    const QSize size = _jumpButton->sizeHint();
    _jumpButton->setGeometry(width() - kJumpInset - size.width(),
                             height() - kJumpInset - size.height(), size.width(), size.height());
}

void TrafficView::setFollowing(bool following) {
    // Acts on a change only, so repeated calls with the same value emit nothing. The new value is
    // stored before the signal, so a slot that asks isFollowing() gets it.
    if (_following != following) {
        _following = following;
        if (!following) {
            placeJumpButton();
            _jumpButton->raise();
        }
        _jumpButton->setVisible(!following);
        emit followingChanged(following);
    }
}

void TrafficView::clearSelection() {
    _selection.clear();
    // Ends a drag in progress as well: further moves are ignored until the next press.
    _selecting = false;
    _dragTimer.stop();
    selectionChanged();
}

void TrafficView::selectionChanged(bool finished) {
    _copyAction->setEnabled(hasSelection());
    viewport()->update();
    // The text is built only once the choice is finished, not at each step of a drag. An empty
    // selection leaves the primary selection's earlier text in place.
    if (finished && hasSelection()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            clipboard->setText(selectedText(), QClipboard::Selection);
        }
    }
}

void TrafficView::copy() {
    const QString text = hasSelection() ? selectedText() : QString();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TrafficView::repaintMoved(const std::vector<PaintedRow>& before,
                               const std::vector<PaintedRow>& now) {
    QWidget* port = viewport();
    const int width = port->width();
    const int height = port->height();
    // Without a plan the whole viewport is repainted. With dy = 20, top = 0 and from = 280 in a
    // height of 300, the pixels move up by 20 and only y = 280 to 299 is asked for here.
    const std::optional<ScrollPlan> plan = planScroll(before, now, height);
    if (!plan) {
        port->update();
        return;
    }
    if (plan->dy > 0) {
        port->scroll(0, -plan->dy);
    }
    if (plan->top > 0) {
        port->update(QRect(0, 0, width, plan->top));
    }
    if (plan->from < height) {
        port->update(QRect(0, plan->from, width, height - plan->from));
    }
}

bool TrafficView::selectionKey(QKeyEvent* event) {
    if (event == QKeySequence::Copy ||
        (event->key() == Qt::Key_C &&
         event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else {
        return false;
    }
    // Accepted even when there was nothing to copy, so the key does not travel on to a parent
    // widget.
    event->accept();
    return true;
}

void TrafficView::scrollLines(int delta) {
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar clamps the value to its range, so no bounds check is needed here.
    bar->setValue(bar->value() + delta * bar->singleStep());
}

void TrafficView::scrollPages(int delta) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + delta * bar->pageStep());
}

void TrafficView::scrollToStart() {
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void TrafficView::otherKey(QKeyEvent* event) {
    QAbstractScrollArea::keyPressEvent(event);
}

void TrafficView::keyPressEvent(QKeyEvent* event) {
    if (selectionKey(event)) {
        return;
    }
    const int key = event->key();
    const bool navigation = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                            key == Qt::Key_Down || key == Qt::Key_PageUp ||
                            key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
    // Asked before the plain scrolling below: when moveCaret() returns false, the shifted key
    // falls through and scrolls like the unshifted one.
    if (navigation && (event->modifiers() & Qt::ShiftModifier) && moveCaret(event)) {
        event->accept();
        return;
    }
    switch (key) {
        case Qt::Key_Up:
            scrollLines(-1);
            break;
        case Qt::Key_Down:
            scrollLines(1);
            break;
        case Qt::Key_PageUp:
            scrollPages(-1);
            break;
        case Qt::Key_PageDown:
            scrollPages(1);
            break;
        case Qt::Key_Home:
            scrollToStart();
            break;
        case Qt::Key_End:
            jumpToEnd();
            break;
        default:
            // Left and Right that moveCaret() did not take end up here too. The hook decides
            // whether the event is accepted, hence the return past accept().
            otherKey(event);
            return;
    }
    event->accept();
}

void TrafficView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const TextPosition at = positionAt(event->position().toPoint());
    // Shift extends the existing selection to the click; without an active one the click starts a
    // new selection.
    if ((event->modifiers() & Qt::ShiftModifier) && _selection.isActive()) {
        _selection.extendTo(at);
    } else {
        _selection.start(at);
    }
    _selecting = true;
    selectionChanged();
}

void TrafficView::dragTo(const QPoint& pos) {
    _dragPos = pos;
    const int height = viewport()->height();
    // Zero inside the viewport, otherwise the signed distance past the edge. With a height of 300,
    // y = -5 gives -5, y = 299 gives 0 and y = 300 gives 1.
    const int overshoot = pos.y() < 0 ? pos.y() : pos.y() >= height ? pos.y() - height + 1 : 0;
    if (overshoot != 0) {
        // Scrolls before the hit test below, so that the selection reaches the text now under the
        // pointer.
        dragScroll(overshoot);
        // Starting a running timer would begin its interval anew, and a pointer that keeps moving
        // could hold off the tick.
        if (!_dragTimer.isActive()) {
            _dragTimer.start();
        }
    } else {
        _dragTimer.stop();
    }
    _selection.extendTo(positionAt(pos));
    selectionChanged();
}

// The pointer rests past an edge: the view keeps moving that way.
void TrafficView::onDragTick() {
    if (!_selecting) {
        _dragTimer.stop();
        return;
    }
    // A resting pointer sends no move events, so the last position is played again; each tick
    // scrolls further and extends the selection.
    dragTo(_dragPos);
}

void TrafficView::mouseMoveEvent(QMouseEvent* event) {
    if (_selecting && (event->buttons() & Qt::LeftButton)) {
        dragTo(event->position().toPoint());
    }
}

void TrafficView::mouseReleaseEvent(QMouseEvent* event) {
    // The release that follows a double click is ignored here, because stopSelecting() has cleared
    // the flag; the selected word stays as it is.
    if (_selecting && event->button() == Qt::LeftButton) {
        _dragTimer.stop();
        _selection.extendTo(positionAt(event->position().toPoint()));
        _selecting = false;
        selectionChanged(true);
    }
}

void TrafficView::stopSelecting() {
    _selecting = false;
    _dragTimer.stop();
}

void TrafficView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    stopSelecting();
    selectWordAt(event->position().toPoint());
    selectionChanged(true);
}

void TrafficView::contextMenuEvent(QContextMenuEvent* event) {
    _copyAction->setEnabled(hasSelection());
    QMenu menu(this);
    // The menu does not own the actions added to it, so they outlive it and keep serving the
    // shortcuts.
    menu.addAction(_copyAction);
    menu.addAction(_selectAllAction);
    menu.exec(event->globalPos());
}

}  // namespace quillon
