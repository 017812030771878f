#pragma once

#include "core/platform.h"

#include <QPointer>
#include <QWidget>

namespace quillon {

// The window control of the program: wraps the main window, reports its moves
// and resizes, and turns close requests into closeRequested() while close
// interception is on. GUI thread only.
class QtWindowControl : public WindowControl {
    Q_OBJECT
public:
    explicit QtWindowControl(QWidget* window, QObject* parent = nullptr);

    QRectF bounds() const override;
    void setBounds(const QRectF& bounds) override;
    void setMinimumSize(const QSizeF& size) override;
    void setPreventClose(bool prevent) override;
    void destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _window;
    bool _preventClose = false;
    bool _destroying = false;
};

}  // namespace quillon
