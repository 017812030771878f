#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quillon {

class Registry;
class RepaintPacer;
class RepeatNotifier;

// The strip at the bottom of the command pane while commands are sent
// repeatedly: what is sent, the interval, how many were sent (and skipped),
// and the button "Stop repeating". Hidden otherwise. Its text changes at
// most once per frame. Event loop thread.
class RepeatStrip : public QWidget {
    Q_OBJECT
public:
    explicit RepeatStrip(Registry& registry, QWidget* parent = nullptr);

    QString statusText() const;
    QPushButton* stopButton() const { return _stop; }

    // "Sending "ver" every 1000 ms: 12 sent, 1 skipped", with " of N" when counted.
    static QString describe(const QStringList& commands, int intervalMs, int times, qint64 sent,
                            qint64 skipped);

private:
    void refresh();

    RepeatNotifier* _repeat;
    RepaintPacer* _pacer;
    QLabel* _status;
    QPushButton* _stop;
};

}  // namespace quillon
