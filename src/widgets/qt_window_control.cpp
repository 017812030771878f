#include "widgets/qt_window_control.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

#include <algorithm>

namespace quillon {

QtWindowControl::QtWindowControl(QWidget* window, QObject* parent, ScreenArea screenArea)
    : WindowControl(parent),
      _window(window),
      _screenArea(screenArea ? std::move(screenArea) : ScreenArea(&desktopArea)) {
    // The size it opens with may be more than this screen holds. A window
    // nobody placed yet is left for the desktop to place.
    const QRect wanted(window->pos(), window->size());
    const QRect fitted = fitInto(wanted, _screenArea(wanted), frameMargins());
    window->resize(fitted.size());
    if (window->testAttribute(Qt::WA_Moved)) {
        window->move(fitted.topLeft());
    }
    window->installEventFilter(this);
}

QRect QtWindowControl::fitInto(const QRect& wanted, const QRect& available, const QMargins& frame) {
    if (available.isEmpty()) {
        return wanted;
    }
    const int extraW = frame.left() + frame.right();
    const int extraH = frame.top() + frame.bottom();
    // A size the screen holds is kept; a larger one shrinks until the frame fits too.
    const auto fit = [](int want, int room, int extra) {
        return want <= room ? want : std::max(1, room - extra);
    };
    const int width = fit(wanted.width(), available.width(), extraW);
    const int height = fit(wanted.height(), available.height(), extraH);
    // The frame inside where it can be; else its top-left corner is.
    const auto place = [](int at, int low, int room, int size) {
        return std::max(low, std::min(at, low + room - size));
    };
    return QRect(place(wanted.x(), available.x(), available.width(), width + extraW),
                 place(wanted.y(), available.y(), available.height(), height + extraH), width,
                 height);
}

QRect QtWindowControl::desktopArea(const QRect& frame) {
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

QMargins QtWindowControl::frameMargins() const {
    // Known once the window is shown with its decorations; none before.
    const QRect outer = _window->frameGeometry();
    const QRect inner = _window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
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
    const QRect wanted(qRound(bounds.x()), qRound(bounds.y()), qRound(bounds.width()),
                       qRound(bounds.height()));
    const QMargins frame = frameMargins();
    const QRect outer =
        wanted.adjusted(0, 0, frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect fitted = fitInto(wanted, _screenArea(outer), frame);
    _window->move(fitted.topLeft());
    _window->resize(fitted.size());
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
