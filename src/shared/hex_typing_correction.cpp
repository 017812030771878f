/*
 * Brings hexadecimal input into the form of upper-case pairs parted by spaces, both while typing
 * and on paste. For typing, correct() works out an Edit from the caret's neighbours without
 * touching the text, and apply() carries it out. For paste, pastedAsPairs first judges the whole
 * text with isHexText, then converts each line either as digits or as characters. The line
 * conversions look for a comment first and carry it over as written.
 */
#include "shared/hex_typing_correction.h"

#include "shared/command_language.h"

namespace quillon {

namespace {

bool isHexUpper(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

bool isPair(QChar a, QChar b) {
    return isHexUpper(a) && isHexUpper(b);
}

// The part of the caret's line before the caret holds a comment start.
bool insideComment(const QString& text, qsizetype caret) {
    const qsizetype lineStart = text.lastIndexOf(u'\n', caret - 1) + 1;
    return commentPattern.match(QStringView(text).sliced(lineStart, caret - lineStart)).hasMatch();
}

}  // namespace

HexTypingCorrection::Edit HexTypingCorrection::correct(const QString& text, qsizetype caret) {
    Edit edit;
    edit.caret = caret;
    // The range tests must come before insideComment, which slices the text up to caret and
    // searches back from caret - 1; at caret 0 that index would be -1, which lastIndexOf takes as
    // the last character.
    if (caret <= 0 || caret > text.size() || insideComment(text, caret)) {
        return edit;
    }
    const qsizetype p = caret - 1;
    QChar ch = text[p];
    if (!isHexUpper(ch) && !ch.isSpace()) {
        const QChar upper = ch.toUpper();
        if (ch.unicode() < 0x80 && isHexUpper(upper)) {
            edit.uppercaseAt = p;
            // text[p] still holds the lower-case letter, so the pair test below needs the
            // corrected one in ch.
            ch = upper;
        } else {
            edit.removeAt = p;
            // The caret steps back to where the removed character stood.
            edit.caret = p;
            return edit;
        }
    }
    if (ch.isSpace()) {
        return edit;
    }
    const qsizetype size = text.size();
    if (p >= 2 && isPair(text[p - 2], text[p - 1])) {
        // A third digit: it starts a new pair.
        edit.spaceAt = p;
        // "523" with the caret at 3 becomes "52 3"; the caret goes to 4, still after the typed 3.
        edit.caret = p + 2;
    } else if (p < size - 2 && isPair(text[p + 1], text[p + 2])) {
        // Typed in front of a pair.
        edit.spaceAt = p + 1;
        // "452" with the caret at 1 becomes "4 52"; the caret stays right after the 4, so its
        // second digit can follow.
        edit.caret = p + 1;
    } else if (p >= 1 && isPair(text[p - 1], ch) && (p + 1 >= size || !text[p + 1].isSpace())) {
        // Completes a pair: the next one starts after a space.
        edit.spaceAt = p + 1;
        // At the end of the text the caret moves past the new space: "52" becomes "52 " with the
        // caret at 3. Before other text it stays in front of the space. A line break counts as
        // white space, so a pair that ends a line with more below gets no space.
        edit.caret = p + 1 >= size ? p + 2 : p + 1;
    }
    return edit;
}

QString HexTypingCorrection::apply(QString text, const Edit& edit) {
    if (edit.uppercaseAt) {
        text[*edit.uppercaseAt] = text[*edit.uppercaseAt].toUpper();
    }
    // correct() never sets removeAt together with another position, so this removal cannot shift
    // spaceAt.
    if (edit.removeAt) {
        text.remove(*edit.removeAt, 1);
    }
    if (edit.spaceAt) {
        text.insert(*edit.spaceAt, u' ');
    }
    return text;
}

QString HexTypingCorrection::dropNonHexCharacters(const QString& line) {
    const QRegularExpressionMatch comment = commentPattern.match(line);
    const qsizetype commentAt = comment.hasMatch() ? comment.capturedStart() : line.size();
    QString kept;
    kept.reserve(line.size());
    for (qsizetype i = 0; i < commentAt; ++i) {
        const QChar c = line[i];
        if (isHexUpper(c.toUpper()) && c.unicode() < 0x80) {
            kept += c;
        } else if (c.isSpace()) {
            kept += u' ';  // any white space parts pairs, as a space does
        }
    }
    kept += QStringView(line).mid(commentAt);
    return kept;
}

QString HexTypingCorrection::lineAsPairs(QStringView line) {
    const QRegularExpressionMatch comment = commentPattern.match(line);
    const qsizetype commentAt = comment.hasMatch() ? comment.capturedStart() : line.size();
    QString shown;
    QString group;
    bool numberGroup = false;
    auto endGroup = [&] {
        // Padding on the left keeps the value of a number: "0x524" becomes "0524" and shows as "05
        // 24", while plain "524" shows as "52 04".
        if (numberGroup && group.size() % 2 == 1) {
            group.prepend(u'0');
        }
        for (qsizetype i = 0; i < group.size(); i += 2) {
            if (!shown.isEmpty()) {
                shown += u' ';
            }
            if (i + 1 == group.size()) {
                shown += u'0';  // a lone digit is the byte it stands for
            }
            shown += group.mid(i, 2);
        }
        group.clear();
        numberGroup = false;
    };
    for (qsizetype i = 0; i < commentAt; ++i) {
        const QChar c = line[i];
        const QChar upper = c.unicode() < 0x80 ? c.toUpper() : c;
        // The prefix counts only at the start of a group. In "100x5" the second 0 belongs to the
        // group "100", the x ends it, and the line shows as "10 00 05".
        if (group.isEmpty() && c == u'0' && i + 1 < commentAt &&
            (line[i + 1] == u'x' || line[i + 1] == u'X')) {
            endGroup();
            numberGroup = true;
            ++i;
        } else if (isHexUpper(upper)) {
            group += upper;
        } else {
            endGroup();
        }
    }
    // The last group has no separator after it to end it.
    endGroup();
    if (comment.hasMatch()) {
        if (!shown.isEmpty()) {
            shown += u' ';
        }
        shown += line.mid(commentAt);
    }
    return shown;
}

namespace {

bool isSeparator(QChar c) {
    return c.isSpace() || c == u':' || c == u'-' || c == u',' || c == u';';
}

bool isHexDigit(QChar c) {
    return c.unicode() < 0x80 && isHexUpper(c.toUpper());
}

bool isHexLine(QStringView line) {
    const QRegularExpressionMatch comment = commentPattern.match(line);
    const qsizetype end = comment.hasMatch() ? comment.capturedStart() : line.size();
    // An empty line or one with only a comment never enters the loop and so counts as hexadecimal.
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = line[i];
        // A 0 after another digit cannot open a prefix, so the x in "100x5" makes the line
        // ordinary text.
        const bool groupStart = i == 0 || !isHexDigit(line[i - 1]);
        if (c == u'0' && groupStart && i + 1 < end &&
            (line[i + 1] == u'x' || line[i + 1] == u'X')) {
            ++i;  // a "0x" prefix
        } else if (!isHexDigit(c) && !isSeparator(c)) {
            return false;
        }
    }
    return true;
}

QString pairOf(char16_t byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    const QChar pair[] = {QChar(digits[(byte >> 4) & 0xF]), QChar(digits[byte & 0xF])};
    return QString(pair, 2);
}

}  // namespace

// One line that fails makes the whole text ordinary: in "52\nREV" the first line is then read as
// characters too and shows as "35 32".
bool HexTypingCorrection::isHexText(QStringView pasted) {
    for (QStringView line : pasted.split(u'\n')) {
        if (!isHexLine(line)) {
            return false;
        }
    }
    return true;
}

QString HexTypingCorrection::textLineAsPairs(QStringView line) {
    const QRegularExpressionMatch comment = commentPattern.match(line);
    QStringView text = line.left(comment.hasMatch() ? comment.capturedStart() : line.size());
    // Trailing white space is dropped only in front of a comment: "A //c" gives "41 //c", but "A "
    // alone gives "41 20".
    if (comment.hasMatch()) {
        while (!text.isEmpty() && text.back().isSpace()) {
            text.chop(1);
        }
    }
    QString shown;
    shown.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        // Only the backslash is skipped; the next turn of the loop writes the "#" as 23.
        if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'#') {
            continue;  // "\#" is the "#" it stands for
        }
        if (c == u'\u240A') {
            c = u'\n';
        } else if (c == u'\u240D') {
            c = u'\r';
        }
        if (!shown.isEmpty()) {
            shown += u' ';
        }
        shown += pairOf(c & 0xFF);
    }
    if (comment.hasMatch()) {
        if (!shown.isEmpty()) {
            shown += u' ';
        }
        shown += line.mid(comment.capturedStart());
    }
    return shown;
}

QString HexTypingCorrection::pastedAsPairs(const QString& pasted) {
    QString shown;
    shown.reserve(pasted.size() * 3);
    // Decided once, before the split, so the lines of one paste cannot be read in different ways.
    // Carriage returns still present here do no harm, as they count as white space.
    const bool hex = isHexText(pasted);
    bool first = true;
    for (QStringView line : QStringView(pasted).split(u'\n')) {
        // Left in place, a carriage return in ordinary text would be written out as the pair 0D.
        while (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Tests a flag rather than whether shown is empty, since an empty first line adds nothing
        // and its line break would be lost.
        if (!first) {
            shown += u'\n';
        }
        first = false;
        shown += hex ? lineAsPairs(line) : textLineAsPairs(line);
    }
    return shown;
}

}  // namespace quillon
