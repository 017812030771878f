#include "widgets/overlay_dialog.h"

#include "widgets/accessible_role.h"
#include "widgets/message_bar_host.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillon {

namespace {

// The frame is the nearest ancestor that hosts the message bar, so dialogs
// and messages are siblings and the messages can stay on top.
QWidget* overlayParent(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (w->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly)) {
            return w;
        }
    }
    return context->window();
}

void raiseMessages(QWidget* parent) {
    if (auto* host = parent->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly)) {
        host->raise();
    }
}

}  // namespace

OverlayDialog::OverlayDialog(QWidget* context) : QWidget(overlayParent(context)) {
    // Focused only when its content has nothing to focus (for Escape): Tab
    // stops at the controls, never at the dimmed page.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(this, QAccessible::Dialog);
    setAttribute(Qt::WA_NoSystemBackground);
    parentWidget()->installEventFilter(this);
    hide();
}

OverlayDialog::~OverlayDialog() {
    if (_open) {
        closeDialog();
    }
}

void OverlayDialog::setContent(QWidget* content) {
    if (_content) {
        _content->deleteLater();
    }
    _content = content;
    setAccessibleName(content->accessibleName());  // the dialog's title
    content->setParent(this);
    content->installEventFilter(this);
    layoutContent();
}

void OverlayDialog::open() {
    if (_open) {
        return;
    }
    _open = true;
    _previousFocus = QApplication::focusWidget();
    QWidget* parent = parentWidget();
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != this && w->isEnabled() && !w->isWindow() &&
            !qobject_cast<MessageBarHost*>(w)) {
            w->setEnabled(false);
            _disabled.append(w);
        }
    }
    setGeometry(parent->rect());
    layoutContent();
    show();
    raise();
    raiseMessages(parent);
    if (_content) {
        _content->setFocus(Qt::PopupFocusReason);
        if (!_content->hasFocus()) {
            const auto children = _content->findChildren<QWidget*>();
            for (QWidget* w : children) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
                    w->setFocus(Qt::PopupFocusReason);
                    break;
                }
            }
        }
    }
    if (!focusWidget() || !isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::PopupFocusReason);
    }
}

void OverlayDialog::exec() {
    open();
    if (!_open) {
        return;
    }
    QEventLoop loop;
    _loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    _loop = nullptr;
}

void OverlayDialog::closeDialog() {
    if (!_open) {
        return;
    }
    _open = false;
    hide();
    for (const QPointer<QWidget>& w : std::as_const(_disabled)) {
        if (w) {
            w->setEnabled(true);
        }
    }
    _disabled.clear();
    if (_previousFocus) {
        _previousFocus->setFocus(Qt::PopupFocusReason);
    }
    if (_loop) {
        _loop->quit();
    }
    emit closed();
}

OverlayDialog* OverlayDialog::top(QWidget* context) {
    if (!context) {
        return nullptr;
    }
    QWidget* parent = overlayParent(context);
    OverlayDialog* found = nullptr;
    // Children are kept in stacking order, the last one on top.
    for (QObject* child : parent->children()) {
        auto* dialog = qobject_cast<OverlayDialog*>(child);
        if (dialog && dialog->isOpen()) {
            found = dialog;
        }
    }
    return found;
}

void OverlayDialog::layoutContent() {
    if (!_content) {
        return;
    }
    // A least size set on the content counts too: the geometry would grow
    // to it anyway, off centre.
    const QSize hint = _content->sizeHint()
                           .expandedTo(_content->minimumSizeHint())
                           .expandedTo(_content->minimumSize());
    const QSize room = rect().size() - QSize(32, 32);
    QSize size = hint.boundedTo(room).expandedTo(QSize(1, 1));
    // Wrapped text needs more height when the width is cut to the room.
    if (_content->hasHeightForWidth()) {
        size.setHeight(
            std::clamp(_content->heightForWidth(size.width()), 1, std::max(room.height(), 1)));
    }
    QRect area(QPoint(0, 0), size);
    area.moveCenter(rect().center());
    _content->setGeometry(area);
}

void OverlayDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

void OverlayDialog::mousePressEvent(QMouseEvent* event) {
    // Presses that the content does not take arrive here mapped to our
    // coordinates; only those beside the content dismiss the dialog.
    event->accept();
    if (!_content || !_content->geometry().contains(event->position().toPoint())) {
        closeDialog();
    }
}

void OverlayDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closeDialog();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && _open) {
        setGeometry(parentWidget()->rect());
        layoutContent();
    } else if (watched == _content && event->type() == QEvent::LayoutRequest) {
        layoutContent();
    }
    return QWidget::eventFilter(watched, event);
}

void closeTopDialog(QWidget* context) {
    if (OverlayDialog* dialog = OverlayDialog::top(context)) {
        dialog->closeDialog();
    }
}

}  // namespace quillon
