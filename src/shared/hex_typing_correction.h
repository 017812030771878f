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
    // dropped, as pasted text may bring them, and other white space made a
    // space, which parts pairs; the comment stays as written.
    static QString dropNonHexCharacters(const QString& line);

    // Pasted text as the pairs it shows, line by line. Hexadecimal text
    // (isHexText) as the pairs it stands for: "524556", "52:45:56" and
    // "0x52,0x45,0x56" all become "52 45 56" (upper case); a group of digits
    // is cut into pairs from its left, a lone last digit written as its byte
    // ("524" is "52 04"), while a "0x" group of odd length first gets a
    // leading 0 as the number it is. Any other text as the pairs of its
    // characters' bytes (textLineAsPairs), so "REV" becomes "52 45 56" and
    // nothing of it is read as digits. A comment is kept as written, after
    // one space. Carriage returns at line ends are dropped.
    static QString pastedAsPairs(const QString& pasted);
    // Whether every line, before its comment, holds only hexadecimal digits,
    // white space, the separators ":", "-", ",", ";" and "0x" prefixes.
    static bool isHexText(QStringView pasted);
    // One line of hexadecimal text as pairs.
    static QString lineAsPairs(QStringView line);
    // One line of other text as the pairs of its bytes: one byte per
    // character (its low 8 bits, as a typed command is sent), an escaped
    // "\#" as the "#" it stands for, the control pictures of line feed and
    // carriage return as those bytes. The white space between the text and
    // a comment belongs to the comment's layout and is not a byte.
    static QString textLineAsPairs(QStringView line);
};

}  // namespace quillon
