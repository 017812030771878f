/*
 * Defines the comment syntax of the command language and finds the comments in a text. The rules
 * drive commentRanges, which walks the text line by line and reports where comments lie;
 * commentPattern states the same two comment starts as one expression. A change to what opens a
 * comment has to be made in both, or the two disagree.
 */
#include "shared/command_language.h"

#include <limits>

namespace quillon {

const LanguageRule C_LINE_COMMENT_MODE{QStringLiteral("comment"),
                                       QRegularExpression(QStringLiteral("//")),
                                       QRegularExpression(QStringLiteral("$"))};

const LanguageRule HASH_COMMENT_MODE{QStringLiteral("comment"),
                                     QRegularExpression(QStringLiteral("(?<!\\\\)#")),
                                     QRegularExpression(QStringLiteral("$"))};

// Copies the two rules, so it must stay below them: objects in one source file are initialised in
// order of definition.
const LanguageDefinition uhfGen2{QString(), QString(), {C_LINE_COMMENT_MODE, HASH_COMMENT_MODE}};

const QRegularExpression commentPattern(
    QStringLiteral("(\\/\\/(.*?)(\\n|$))|((?<!\\\\)#(.*?)(\\n|$))"));

std::vector<TextRange> commentRanges(QStringView text, const LanguageDefinition& language) {
    std::vector<TextRange> ranges;
    const qsizetype none = std::numeric_limits<qsizetype>::max();
    // Next begin match of each rule at or after the current line; searched
    // again only once a line passes it, so a long text is scanned about once.
    std::vector<qsizetype> next(language.rules.size(), -1);

    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) {
            lineEnd = text.size();
        }
        qsizetype best = none;
        for (size_t r = 0; r < language.rules.size(); ++r) {
            // The initial -1 makes the first line search for each rule; none means no match is
            // left, so that rule is not searched again.
            if (next[r] != none && next[r] < lineStart) {
                const auto m = language.rules[r].begin.match(text, lineStart);
                next[r] = m.hasMatch() ? m.capturedStart() : none;
            }
            // A match may lie on a later line and waits there. In "a\nb//c" the first line ends at
            // 1, so the match at 3 is passed over; the second ends at 6 and gives {3, 3}.
            if (next[r] < lineEnd && next[r] < best) {
                best = next[r];
            }
        }
        if (best != none) {
            ranges.push_back({best, lineEnd - best});
        }
        lineStart = lineEnd + 1;
    }
    return ranges;
}

}  // namespace quillon
