#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace quillon {

class ChatView;
class JumpToNewestButton;
class Registry;
class ResponseLineView;
class TrafficView;
class ViewSettingsNotifier;

// The response pane: the line view or the chat view, as the view settings
// say, each with its "Jump to newest" button. Both views are driven through
// TrafficView alone. GUI thread.
class ResponseWindow : public QWidget {
    Q_OBJECT
public:
    explicit ResponseWindow(Registry& registry, QWidget* parent = nullptr);

    ResponseLineView* lineView() const { return _lineView; }
    // The chat view once chat style has been chosen; null before.
    ChatView* chatView() const;
    TrafficView* currentView() const;
    // The button of the view shown.
    JumpToNewestButton* jumpButton() const;

private:
    void showChosenView();

    Registry& _registry;
    ViewSettingsNotifier* _viewSettings;
    QStackedLayout* _stack;
    ResponseLineView* _lineView;
    QPointer<ChatView> _chatView;
};

}  // namespace quillon
