#pragma once

#include "pages/response_pane/traffic_view.h"
#include "view_logic/two_way_row_heights.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillon {

class Registry;
class ResponseDataNotifier;
class ViewSettingsNotifier;

// The response window as chat bubbles: sent commands on the right, received
// lines on the left, every line that passes the filter. Virtualised: only the
// bubbles on screen are laid out; the others count with an estimated height
// until they come into view, and the rows on screen stay put when an estimate
// is corrected. Data and settings changes are gathered by the pacer; a
// following view scrolls the bubbles it has painted and paints only the new
// ones, and a bubble keeps its laid-out text while it is near the screen.
// After a filter change the rows come from the filter's sliced index, newest
// first, so the window answers while millions of lines are matched.
// Text can be selected across bubbles and copied; selection positions are
// (collection index, character of the bubble's text). GUI thread.
class ChatView : public TrafficView {
    Q_OBJECT
public:
    explicit ChatView(Registry& registry, QWidget* parent = nullptr);
    ~ChatView() override;

    // Follows while the last bubble's bottom is in view.
    void jumpToEnd() override;

    // Bubbles in the list, and the collection index each one shows.
    qsizetype rowCount() const { return qsizetype(_rows.size()); }
    quint32 lineOfRow(qsizetype row) const { return _rows[std::size_t(row)]; }
    // Rows at least partly on screen, first and last (-1, -1 when none).
    std::pair<qsizetype, qsizetype> visibleRows() const;
    // Where `row`'s bubble is drawn in viewport coordinates (empty when off screen).
    QRect bubbleRect(qsizetype row) const;
    // The bubble's text as shown.
    QString rowText(qsizetype row) const;

    QString selectedText() const override;
    void selectAll() override;

    // The bubbles on screen for assistive technology.
    int accessibleRowCount() const override;
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Lines keep their index while lines are added and the filter changes,
    // so a selection survives both.
    TextPosition positionAt(const QPoint& viewportPos) const override;
    void dragScroll(int overshoot) override { scrollBy(overshoot); }
    void selectWordAt(const QPoint& viewportPos) override;
    void refreshDue() override { flush(); }

private:
    struct Bubble {
        QTextLayout layout;
        QSizeF textSize;
        int shownChars = 0;  // characters of the line's text, before any ellipsis
        bool truncated = false;
    };

    void onDataChanged();
    void onSettingsChanged();
    void flush();

    // Brings _rows up to date with the filter's index; false when nothing changed.
    bool syncRows();
    // Once the line the view was scrolled to is listed again, puts it back at the top.
    void placePendingAnchor(bool indexComplete);
    void applySettings();
    void reestimateAll();
    int estimateHeight(quint32 line) const;
    const Bubble& bubble(qsizetype row) const;
    void measure(qsizetype row);
    // Measures the rows on screen, corrects the position so that the row at
    // the top stays where it is, and sets the scroll bar.
    void layoutVisible();
    void updateScrollBar();
    void setFollow(bool follow) { setFollowing(follow); }
    qint64 maxPos() const;
    // The bubbles on screen, for moving them rather than painting them again.
    std::vector<PaintedRow> paintedRows() const;

    int textWidth() const;
    QRectF bubbleGeometry(qsizetype row, const Bubble& b, qint64 rowTop) const;
    QString fullText(quint32 line) const;
    void scrollBy(qint64 pixels);

    ResponseDataNotifier* _data = nullptr;
    ViewSettingsNotifier* _viewSettings = nullptr;
    bool _dataDirty = true;
    bool _settingsDirty = true;

    // What the rows were built from, to tell lines appended from a new index.
    // The index grows at both ends: newer lines arrive below, older ones are
    // found above while a new filter is still being applied.
    std::deque<quint32> _rows;
    TwoWayRowHeights _heights;
    // The line at the top (and the offset into it) before a filter change,
    // while that line is older than any listed yet.
    std::optional<std::pair<quint32, qint64>> _pendingAnchor;
    quint64 _rowsRevision = 0;
    quint64 _rowsGeneration = 0;
    bool _rowsShowCommands = false;

    // Settings as last applied.
    QFont _textFont;
    bool _hex = false;
    bool _lineEndings = false;
    bool _showCommands = false;
    double _charWidth = 8;
    int _lineHeight = 16;
    int _layoutWidth = -1;

    // Layouts of the bubbles around the screen, by collection index.
    mutable std::unordered_map<quint32, std::unique_ptr<Bubble>> _bubbles;

    qint64 _pos = 0;    // content offset of the viewport's top
    qint64 _scale = 1;  // content pixels per scroll bar step when the list is huge
    bool _settingScrollBar = false;
};

}  // namespace quillon
