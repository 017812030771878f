#pragma once

#include "widgets/press_action.h"

#include <QAbstractButton>

namespace quillon {

// A round 40 x 40 button with a thin outline and a 20 px icon (tinted by
// tintedIcon in the theme's on-surface colour); its label is the tooltip.
// Pressing runs the callback. Event loop thread.
class OutlinedIconButton : public QAbstractButton {
    Q_OBJECT
public:
    OutlinedIconButton(const QIcon& icon, std::function<void()> onPressed, const QString& label,
                       QWidget* parent = nullptr);
    explicit OutlinedIconButton(const PressAction& action, QWidget* parent = nullptr)
        : OutlinedIconButton(action.icon, action.action, action.label, parent) {}

    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> _onPressed;
};

}  // namespace quillon
