#pragma once

#include <QPoint>
#include <QWidget>

namespace quillon {

// The 12-pixel handle between two panes of a SplitWidget: three parallel
// lines in the theme's focus colour (running across the axis), the resize
// cursor of its axis, and drags reported as movements along the axis. The
// arrow keys of its axis move it too, so the split can be changed without a
// mouse. GUI thread.
class DefaultSplitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThickness = 12;
    static constexpr int kKeyStep = 10;

    DefaultSplitter(bool horizontal, QWidget* parent = nullptr);

    void setHorizontal(bool horizontal);

signals:
    // Pointer movement along the axis since the previous update, in pixels.
    void dragUpdated(double delta);
    // The end of a drag, whether or not it moved anything.
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _horizontal;
    bool _dragging = false;
    QPointF _last;
};

}  // namespace quillon
