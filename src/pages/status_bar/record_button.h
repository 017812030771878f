#pragma once

#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace quillon {

class CaptureNotifier;
class Registry;

// The status bar's capture control: a toggle button "Record" (while
// recording "Stop recording", its tooltip the file's path) and, while
// recording, the file's size beside it, refreshed a few times a second.
// Event loop thread.
class RecordButton : public QWidget {
    Q_OBJECT
public:
    explicit RecordButton(Registry& registry, QWidget* parent = nullptr);

    QToolButton* button() const { return _button; }
    QString sizeText() const;

    // "0 bytes", "12.3 kB", "256.0 MB".
    static QString formatSize(qint64 bytes);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyIcon();

    CaptureNotifier* _capture;
    QToolButton* _button;
    QLabel* _size;
    QTimer* _sizeTimer;
};

}  // namespace quillon
