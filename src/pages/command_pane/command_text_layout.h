#pragma once

#include <QPlainTextDocumentLayout>

namespace quillon {

// The plain text layout with a line height of `lineHeightFactor` times the
// font's: each line gets the extra room split above and below it. The plain
// layout itself keeps its per-block, on-demand work, which a long command file
// needs. GUI thread.
class CommandTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    static constexpr qreal lineHeightFactor = 1.3;

    explicit CommandTextLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The text an edit touched, as it is now: whole lines from `from` on,
    // `length` characters. The document merges the highlighter's recolouring
    // into the edit's range in a way that can reach far past the edit, and the
    // plain layout then repaints the whole field; the next layout pass uses
    // this range instead.
    void setChangedRange(int from, int length);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    int _changedFrom = -1;
    int _changedLength = 0;
};

}  // namespace quillon
