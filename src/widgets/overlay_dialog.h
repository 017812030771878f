#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class QEventLoop;

namespace quillon {

// A modal dialog drawn inside the window: a page that covers the whole frame
// over a dimming barrier, with its content in the middle. A press on the page
// outside the content or the Escape key closes it. While it is open the
// widgets beneath it are disabled, so neither clicks nor shortcuts reach them.
// Drawn in-window rather than as a translucent top-level window, so it looks
// the same without a compositing window manager. GUI thread only.
class OverlayDialog : public QWidget {
    Q_OBJECT
public:
    // Covers the frame that holds `context` (or its window outside a frame).
    explicit OverlayDialog(QWidget* context);
    ~OverlayDialog() override;

    // Shows the dialog and waits, running the event loop, until it closes.
    void exec();
    // Shows the dialog without waiting.
    void open();
    void closeDialog();
    bool isOpen() const { return _open; }

    // The content, centred at its preferred size; owned by the dialog.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    // The topmost open dialog over the frame that holds `context`, if any.
    static OverlayDialog* top(QWidget* context);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutContent();

    QPointer<QWidget> _content;
    QList<QPointer<QWidget>> _disabled;
    QPointer<QWidget> _previousFocus;
    QEventLoop* _loop = nullptr;
    bool _open = false;
};

// Closes the topmost in-window dialog over the frame that holds `context`;
// what dialog answers call to close the dialog they belong to.
void closeTopDialog(QWidget* context);

}  // namespace quillon
