#include "pages/command_pane/command_highlighter.h"

#include "shared/command_language.h"

namespace quillon {

CommandHighlighter::CommandHighlighter(QTextDocument* document, const QColor& commentColour)
    : QSyntaxHighlighter(document) {
    _commentFormat.setForeground(commentColour);
}

void CommandHighlighter::setCommentColour(const QColor& colour) {
    if (colour != commentColour()) {
        _commentFormat.setForeground(colour);
        rehighlight();
    }
}

void CommandHighlighter::highlightBlock(const QString& text) {
    for (const TextRange& range : commentRanges(text)) {
        setFormat(static_cast<int>(range.start), static_cast<int>(range.length), _commentFormat);
    }
}

}  // namespace quillon
