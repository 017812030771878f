#pragma once

#include "core/platform.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace quillon {

// The window control of the program: wraps the main window, reports its moves
// and resizes, and turns close requests into closeRequested() while close
// interception is on. The window it is given, and any bounds set later (a
// size stored on a larger screen), are fitted into the screen they open on.
// GUI thread only.
class QtWindowControl : public WindowControl {
    Q_OBJECT
public:
    // The usable area of the screen a window at `frame` opens on; empty when
    // there is none.
    using ScreenArea = std::function<QRect(const QRect& frame)>;

    // Without `screenArea`, the desktop's screens are asked.
    explicit QtWindowControl(QWidget* window, QObject* parent = nullptr,
                             ScreenArea screenArea = {});

    // Where a window whose frame (`frame` around the content) wants `wanted`
    // (frame position, content size) goes in `available`: no larger than it,
    // and moved inside it. An empty `available` changes nothing.
    static QRect fitInto(const QRect& wanted, const QRect& available, const QMargins& frame);
    // The usable area of the screen that holds the centre of `frame`, else of
    // the primary screen.
    static QRect desktopArea(const QRect& frame);

    QRectF bounds() const override;
    void setBounds(const QRectF& bounds) override;
    void setMinimumSize(const QSizeF& size) override;
    void setPreventClose(bool prevent) override;
    void destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins frameMargins() const;

    QPointer<QWidget> _window;
    ScreenArea _screenArea;
    bool _preventClose = false;
    bool _destroying = false;
};

}  // namespace quillon
