#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace quillon {

class ChatView;
class Registry;
class ResponseLineView;
class TrafficView;
class ViewSettingsNotifier;

// The round "Jump to newest" button that floats over a response view.
class JumpToNewestButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit JumpToNewestButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool _hovered = false;
};

// The response pane: the line view or the chat view, as the view settings
// say, with the "Jump to newest" button over its bottom-right corner while
// the view shown does not follow the newest line. Both views are driven
// through TrafficView alone. Event loop thread.
class ResponseWindow : public QWidget {
    Q_OBJECT
public:
    explicit ResponseWindow(Registry& registry, QWidget* parent = nullptr);

    ResponseLineView* lineView() const { return _lineView; }
    // The chat view once chat style has been chosen; null before.
    ChatView* chatView() const;
    TrafficView* currentView() const;
    JumpToNewestButton* jumpButton() const { return _jumpButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showChosenView();
    void updateJumpButton();
    void placeJumpButton();
    void addView(TrafficView* view);

    Registry& _registry;
    ViewSettingsNotifier* _viewSettings;
    QStackedLayout* _stack;
    ResponseLineView* _lineView;
    QPointer<ChatView> _chatView;
    JumpToNewestButton* _jumpButton;
};

}  // namespace quillon
