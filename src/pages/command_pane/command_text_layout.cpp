#include "pages/command_pane/command_text_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quillon {

CommandTextLayout::CommandTextLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document) {}

QRectF CommandTextLayout::blockBoundingRect(const QTextBlock& block) const {
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);  // lays out on demand
    QTextLayout* layout = block.layout();
    if (!block.isVisible() || !layout || layout->lineCount() == 0) {
        return rect;
    }
    // The plain layout stacks lines from 0 without gaps; a block laid out
    // again since the last call starts at 0 once more and is moved again.
    qreal natural = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        natural += layout->lineAt(i).height();
    }
    const qreal extra = (lineHeightFactor - 1.0) * layout->lineAt(0).height();
    if (layout->lineAt(0).y() == 0.0 && extra > 0) {
        qreal y = extra / 2;
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            line.setPosition(QPointF(line.x(), y));
            y += line.height() * lineHeightFactor;
        }
    }
    const qreal margin = block.next().isValid() ? 0.0 : document()->documentMargin();
    rect.setHeight(natural * lineHeightFactor + margin);
    return rect;
}

void CommandTextLayout::setChangedRange(int from, int length) {
    _changedFrom = from;
    _changedLength = length;
}

void CommandTextLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    if (_changedFrom >= 0) {
        // Only the end of the range matters to the plain layout, and only in
        // the text as it is now.
        from = _changedFrom;
        charsRemoved = 0;
        charsAdded = _changedLength;
        _changedFrom = -1;
    } else if (charsRemoved == charsAdded && charsAdded > 0) {
        // A recolouring on its own names its range as removed and added;
        // counted twice it would reach into the next line.
        charsRemoved = 0;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

}  // namespace quillon
