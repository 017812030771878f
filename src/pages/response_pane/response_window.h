#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace quillon {

class ChatView;
class JumpToNewestButton;
class Registry;
class ResponseLineView;
class SplitWidget;
class TagPanel;
class TagSettingsNotifier;
class TrafficView;
class ViewSettingsNotifier;

// The response pane: the line view or the chat view, as the view settings
// say, each with its "Jump to newest" button. Both views are driven through
// TrafficView alone. While the tag settings say so, the tag panel stands
// below them in a split of its own. GUI thread.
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
    // The tag panel and its split while shown; null before first shown.
    TagPanel* tagPanel() const { return _tagPanel; }
    SplitWidget* tagSplit() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showChosenView();
    void showTagPanel();
    void orderTabStops();

    Registry& _registry;
    ViewSettingsNotifier* _viewSettings;
    TagSettingsNotifier* _tagSettings;
    QVBoxLayout* _outer;
    QWidget* _views;
    QStackedLayout* _stack;
    QPointer<SplitWidget> _tagSplit;
    TagPanel* _tagPanel = nullptr;
    ResponseLineView* _lineView;
    QPointer<ChatView> _chatView;
};

}  // namespace quillon
