#pragma once

#include <QLabel>

namespace quillon {

// A label that shortens its text with "..." when it gets less room than it
// asks for, so a narrow window keeps its neighbours in view instead of
// cutting the text off or growing. It asks for room for at least `minChars`
// digits (0: it may shrink away). GUI thread.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight,
                         int minChars = 0);

    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode _mode;
    int _minChars;
};

}  // namespace quillon
