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

    // Pasted text as the pairs it stands for, line by line: "524556",
    // "52:45:56" and "0x52,0x45,0x56" all become "52 45 56" (upper case).
    // White space, ":", "-", "," and every other sign end a group of digits
    // and are dropped; a group is cut into pairs from its left, a lone last
    // digit written as its byte ("524" is "52 04"), while a "0x" group of odd
    // length first gets a leading 0 as the number it is. A comment is
    // kept as written, after one space. Carriage returns at line ends
    // are dropped.
    static QString pastedAsPairs(const QString& pasted);
    // One line of it.
    static QString lineAsPairs(QStringView line);
};

}  // namespace quillon
