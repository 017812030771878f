#include "pages/command_pane/command_highlighter.h"

#include "shared/command_language.h"

namespace quillon {

CommandHighlighter::CommandHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    _commentFormat.setForeground(QColor::fromRgba(commentColor));
}

void CommandHighlighter::highlightBlock(const QString& text) {
    for (const TextRange& range : commentRanges(text)) {
        setFormat(static_cast<int>(range.start), static_cast<int>(range.length), _commentFormat);
    }
}

}  // namespace quillon
