#pragma once

#include <QAbstractButton>

namespace quillon {

// An on/off switch: a rounded track with a knob that sits right when on.
// Checkable; Space or a click flips it. Used by the settings dialogs and the
// tab bar's auto-save switch alike. GUI thread only.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(48, 28); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Shows the state without a toggled() signal, for a view following its holder.
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
};

}  // namespace quillon
