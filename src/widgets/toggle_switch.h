#pragma once

#include <QAbstractButton>

namespace quillon {

// An on/off switch: a rounded track with a knob that sits right when on.
// Checkable; Space or a click flips it. Two looks: `tinted`, a translucent
// track under a knob in the primary colour with a halo under the pointer and
// the focus (the settings dialogs and the tab bar's auto-save switch), and
// `filled`, a solid track under a light knob, ringed while it has the focus
// (the filter options). GUI thread only.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { tinted, filled };

    explicit ToggleSwitch(QWidget* parent = nullptr) : ToggleSwitch(Style::tinted, parent) {}
    explicit ToggleSwitch(Style style, QWidget* parent = nullptr);

    Style style() const { return _style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Shows the state without a toggled() signal, for a view following its holder.
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    Style _style;
};

}  // namespace quillon
