#include "widgets/qt_window_control.h"

#include <QCloseEvent>
#include <QtMath>

namespace quillon {

QtWindowControl::QtWindowControl(QWidget* window, QObject* parent)
    : WindowControl(parent), _window(window) {
    window->installEventFilter(this);
}

QRectF QtWindowControl::bounds() const {
    if (!_window) {
        return {};
    }
    // Position of the frame, size of the content: what setBounds takes back.
    return QRectF(_window->pos(), _window->size());
}

void QtWindowControl::setBounds(const QRectF& bounds) {
    if (!_window) {
        return;
    }
    _window->move(qRound(bounds.x()), qRound(bounds.y()));
    _window->resize(qRound(bounds.width()), qRound(bounds.height()));
}

void QtWindowControl::setMinimumSize(const QSizeF& size) {
    if (_window) {
        _window->setMinimumSize(qCeil(size.width()), qCeil(size.height()));
    }
}

void QtWindowControl::setPreventClose(bool prevent) {
    _preventClose = prevent;
}

void QtWindowControl::destroy() {
    if (!_window) {
        return;
    }
    _destroying = true;
    // Queued: destroy() is usually called while the intercepted close event is
    // still being handled, and a nested close() of a closing widget does nothing.
    QMetaObject::invokeMethod(_window, &QWidget::close, Qt::QueuedConnection);
}

bool QtWindowControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        switch (event->type()) {
            case QEvent::Move:
                emit moved();
                break;
            case QEvent::Resize:
                emit resized();
                break;
            case QEvent::Close:
                if (_preventClose && !_destroying) {
                    event->ignore();
                    emit closeRequested();
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return WindowControl::eventFilter(watched, event);
}

}  // namespace quillon
