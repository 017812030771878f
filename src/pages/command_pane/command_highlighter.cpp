/*
 * Formats a line in three passes: comments, then a sequence directive, then stored line breaks. A
 * later setFormat replaces an earlier one on the characters they share, so the order of the passes
 * decides what shows. The two colour setters change a stored format and recolour the whole
 * document, and skip that work when the colour is already in use.
 */
#include "pages/command_pane/command_highlighter.h"

#include "provider/sequence_script.h"
#include "shared/command_language.h"
#include "widgets/line_break_mark.h"
#include "widgets/theme.h"

namespace quillon {

CommandHighlighter::CommandHighlighter(QTextDocument* document, const QColor& commentColour)
    : QSyntaxHighlighter(document) {
    _commentFormat.setForeground(commentColour);
    _directiveFormat.setForeground(lightTheme().directiveText);
    _directiveFormat.setFontWeight(QFont::DemiBold);
}

void CommandHighlighter::setDirectiveColour(const QColor& colour) {
    if (colour != _directiveFormat.foreground().color()) {
        _directiveFormat.setForeground(colour);
        rehighlight();
    }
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
    // A step of a sequence is a comment of its own class.
    if (const qsizetype at = SequenceScript::directiveStart(text); at >= 0) {
        // The directive takes everything to the end of the line: with 20 characters and a start of
        // 5, it covers 15.
        setFormat(static_cast<int>(at), static_cast<int>(text.size() - at), _directiveFormat);
    }
    // A stored CR or LF: the editor paints its mark over an invisible glyph.
    for (int i = 0; i < text.size(); ++i) {
        LineBreakMark mark;
        if (lineBreakMarkOf(text[i], &mark)) {
            // Starts from the format the passes above left on this character, so only its colour
            // and spacing change.
            QTextCharFormat hidden = format(i);
            hidden.setForeground(Qt::transparent);
            hidden.setFontLetterSpacingType(QFont::PercentageSpacing);
            hidden.setFontLetterSpacing(kLineBreakMarkSpacing);
            setFormat(i, 1, hidden);
        }
    }
}

}  // namespace quillon
