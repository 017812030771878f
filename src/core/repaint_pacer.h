#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace quillon {

// Turns any number of requests into at most one `due()` per frame interval:
// the first request after a quiet spell is served at once (on the next pass
// of the event loop), later ones wait for the rest of the interval. Views use
// it so that data arriving per line repaints per frame. GUI thread.
class RepaintPacer : public QObject {
    Q_OBJECT
public:
    // 17 ms keeps a view under 60 updates a second.
    explicit RepaintPacer(QObject* parent = nullptr, int intervalMs = 17);

    void request();
    bool isPending() const { return _timer.isActive(); }

signals:
    void due();

private:
    QTimer _timer;
    QElapsedTimer _sinceLast;
    int _intervalMs;
};

}  // namespace quillon
