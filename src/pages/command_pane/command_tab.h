#pragma once

#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;

namespace quillon {

// One tab of the command tab bar: the file's name and, in a 24-pixel slot,
// the changed dot or the close button, crossfading between the two. Reports
// clicks, the close button and the pointer entering or leaving; what they do
// is the bar's business. GUI thread.
class CommandTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int slotWidth = 24;
    static constexpr int dotSize = 8;
    static constexpr int fadeMs = 200;

    explicit CommandTab(QWidget* parent = nullptr);

    void setName(const QString& name);
    void setSelected(bool selected);
    // The dot while `showDot`, else the close button.
    void setShowDot(bool showDot);
    // The file's document was deleted on disk: the name is struck through,
    // and the tooltip and accessible name say so.
    void setGone(bool gone);
    bool isGone() const { return _gone; }

    QString name() const;
    bool isSelected() const { return _selected; }
    bool showsDot() const { return _showDot; }
    QToolButton* closeButton() const { return _close; }
    QLabel* label() const { return _label; }

public slots:
    // What a click, Space, Enter or the accessibility action "Press" does.
    void activate() { emit clicked(); }

signals:
    void clicked();
    void closePressed();
    // The pointer is over the tab or the keyboard focus is in it: either
    // reveals the close button.
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    static QString goneName(const QString& name);
    QRectF dotRect() const;
    void reportHover();

    QLabel* _label;
    QWidget* _slot;  // keeps its width while the button is hidden
    QToolButton* _close;
    QGraphicsOpacityEffect* _closeOpacity;
    QVariantAnimation _fade;
    qreal _closeShown = 1;  // 0 the dot, 1 the close button
    bool _selected = false;
    bool _showDot = false;
    bool _gone = false;
    bool _pointerOver = false;
    bool _hoverReported = false;
};

}  // namespace quillon
