#pragma once

#include "view_logic/scroll_plan.h"
#include "view_logic/text_selection.h"
#include "widgets/visible_rows_accessible.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPoint>
#include <QTimer>

#include <vector>

class QAction;

namespace quillon {

class RepaintPacer;

// The round "Jump to newest" button that floats over a response view.
class JumpToNewestButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit JumpToNewestButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
};

// What the line view, the chat view and the terminal view share: the
// selection (one value, one hit test), copying to the clipboard and to the
// X11 primary selection, the context menu with "Copy" and "Select All",
// scrolling while a drag holds the pointer past an edge, following the
// newest line with a "Jump to newest" button over the bottom-right corner
// while the view does not follow, and one pacer that gathers arriving data into at most one
// refresh per interval. The views paint and lay out; input goes through
// here. GUI thread.
class TrafficView : public QAbstractScrollArea, public VisibleRowsSource {
    Q_OBJECT
public:
    // Appends refresh a following view at most this often (30 a second);
    // scrolling and selecting repaint at once. A line after a quiet spell
    // shows at once.
    static constexpr int kAppendIntervalMs = 33;
    // Once appends have kept coming for kStreamSettleMs, lines scroll by
    // faster than anyone reads them: about 12 refreshes a second then look
    // the same and cost far less.
    static constexpr int kStreamIntervalMs = 80;
    static constexpr int kStreamSettleMs = 250;

    // True while the view shows the newest line and moves on with new ones.
    bool isFollowing() const { return _following; }
    // Shows the newest line and follows again.
    virtual void jumpToEnd() = 0;

    const TextSelection& selection() const { return _selection; }
    bool hasSelection() const { return !_selection.isEmpty(); }
    // The selected text, lines joined by "\n"; built only when asked.
    virtual QString selectedText() const = 0;
    virtual void selectAll() = 0;
    void clearSelection();
    // Puts the selected text on the clipboard.
    void copy();

    JumpToNewestButton* jumpButton() const { return _jumpButton; }
    QAction* copyAction() const { return _copyAction; }
    QAction* selectAllAction() const { return _selectAllAction; }
    RepaintPacer* pacer() const { return _pacer; }

signals:
    void followingChanged(bool following);

protected:
    explicit TrafficView(QWidget* parent = nullptr);

    void setFollowing(bool following);
    // The selection for the view to change; call selectionChanged() after.
    TextSelection& editSelection() { return _selection; }
    // Repaints, enables "Copy" and offers the text to the X11 primary
    // selection once the user has finished choosing it.
    void selectionChanged(bool finished = false);

    // The text position under a point of the viewport; points beyond the
    // text give its nearest end.
    virtual TextPosition positionAt(const QPoint& viewportPos) const = 0;
    // Scrolls while a drag is `overshoot` pixels above (< 0) or below (> 0)
    // the viewport.
    virtual void dragScroll(int overshoot) = 0;
    // Selects the word at a point; nothing by default.
    virtual void selectWordAt(const QPoint&) {}
    // Called by the pacer: data or settings gathered since the last refresh.
    virtual void refreshDue() = 0;

    // Brings the screen from the rows painted before to the rows laid out
    // now: the pixels of rows that only moved are scrolled, the rest is
    // painted. Only for changes that leave every painted row as it was
    // (lines arriving); anything else repaints the viewport.
    void repaintMoved(const std::vector<PaintedRow>& before, const std::vector<PaintedRow>& now);

    // Handles copy and select-all keys; false for any other key.
    bool selectionKey(QKeyEvent* event);

    // The keys every view handles the same way, through these hooks: Up and
    // Down, Page Up and Page Down, Home (with or without Control) to the
    // oldest line, End (with or without Control) to jumpToEnd(). The defaults
    // move the vertical scroll bar.
    virtual void scrollLines(int delta);
    virtual void scrollPages(int delta);
    virtual void scrollToStart();
    // A navigation key with Shift held: moves the caret of the selection.
    // False when the view has no caret, and the key scrolls instead.
    virtual bool moveCaret(QKeyEvent*) { return false; }
    // Any key not handled above; passed on by default.
    virtual void otherKey(QKeyEvent* event);

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void stopSelecting();

private:
    void dragTo(const QPoint& viewportPos);
    void onDragTick();
    void placeJumpButton();

    bool _following = true;
    TextSelection _selection;
    bool _selecting = false;
    QPoint _dragPos;
    QTimer _dragTimer;
    RepaintPacer* _pacer = nullptr;
    JumpToNewestButton* _jumpButton = nullptr;
    QAction* _copyAction = nullptr;
    QAction* _selectAllAction = nullptr;
};

}  // namespace quillon
