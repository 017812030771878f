#pragma once

#include <QString>

#include <optional>

namespace quillon {

// The live correction of hexadecimal typing: after an edit, the character
// before the caret is checked and the pairs are spaced. Only that character
// and its neighbours are looked at, so callers pass the caret's line (with a
// trailing "\n" when more lines follow) rather than the whole text. Plain
// value, no widgets; any thread.
class HexTypingCorrection {
public:
    // What to do to the text: upper-case at `uppercaseAt`, remove at
    // `removeAt`, then insert one space before `spaceAt` (positions in the
    // text as it was, the space after any upper-casing); the caret goes to
    // `caret`.
    struct Edit {
        std::optional<qsizetype> removeAt;
        std::optional<qsizetype> uppercaseAt;
        std::optional<qsizetype> spaceAt;
        qsizetype caret = 0;

        bool isNone() const { return !removeAt && !uppercaseAt && !spaceAt; }
        bool operator==(const Edit&) const = default;
    };

    // The correction for `text` with the caret at `caret`, right after the
    // user typed or pasted the character before it.
    static Edit correct(const QString& text, qsizetype caret);

    // `text` with `edit` applied.
    static QString apply(QString text, const Edit& edit);

    // One line of hexadecimal text with every character before its comment
    // that is neither a hexadecimal digit (either case) nor white space
    // dropped, as pasted text may bring them; the comment stays as written.
    static QString dropNonHexCharacters(const QString& line);
};

}  // namespace quillon
