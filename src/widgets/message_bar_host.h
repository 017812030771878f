#pragma once

#include "core/snack_bar_state_notifier.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <optional>

class QLabel;
class QPropertyAnimation;

namespace quillon {

// Shows transient messages as a coloured bar across the bottom of its parent,
// one at a time, each for its full display time; later ones wait in line.
// Lives on the GUI thread, as a child of the frame.
class MessageBarHost : public QWidget, public MessageHost {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 3000;

    explicit MessageBarHost(QWidget* parent);

    void showMessage(const QString& text, MessageKind kind) override;

    // The bar's colour for `kind` in the theme of its frame.
    QColor colorFor(MessageKind kind) const;

    // What the bar shows now (nothing between messages).
    bool isShowing() const { return _current.has_value(); }
    QString currentText() const;
    std::optional<MessageKind> currentKind() const;
    // Messages waiting behind the one showing.
    int queueLength() const { return static_cast<int>(_queue.size()); }

signals:
    void messageShown(const QString& text, MessageKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Message {
        QString text;
        MessageKind kind;
    };

    void showNext();
    void slideAway();
    void finishCurrent();
    QRect restingGeometry() const;

    std::deque<Message> _queue;
    std::optional<Message> _current;
    QLabel* _label;
    QTimer _timer;
    QPointer<QPropertyAnimation> _slide;
};

}  // namespace quillon
