#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace quillon {

// An on/off switch: a rounded track with a round thumb that slides to the
// right when on, filled with the theme's primary colour. Event loop thread.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(36, 20); }
    // Shows the state without an animation or a toggled() signal.
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation _slide;
    qreal _position = 0;  // 0 off, 1 on
};

}  // namespace quillon
