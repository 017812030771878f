/*
 * Turns editor text and raw payload bytes into commands and display lines. Comment handling rests
 * on commentPattern, but the results differ: enterCommand and selectionCommands strip comments and
 * surrounding white space, whereas sendLineCommand and sendSelectionCommands return the text as
 * written, comments included.
 */
#include "shared/command_text.h"

#include "shared/command_language.h"
#include "shared/helpers.h"

namespace quillon {

CmdLine CommandText::deriveLine(qint64 lineNo, const QString& line, bool hex) {
    return hex ? CmdLine::fromHexString(lineNo, line, commentPattern)
               : CmdLine::fromString(lineNo, line);
}

std::vector<CmdLine> CommandText::deriveLines(QStringView text, bool hex) {
    std::vector<CmdLine> lines;
    // Empty lines are kept and numbered, so a number is the line's place in the text, counted from
    // 1.
    qint64 lineNo = 1;
    for (QStringView line : text.split(u'\n')) {
        lines.push_back(deriveLine(lineNo++, line.toString(), hex));
    }
    return lines;
}

QString CommandText::displayLine(const QByteArray& payload, bool hex) {
    // One character per byte, so a match position in text is also a byte position in payload.
    const QString text = toAscii(payload);
    if (!hex) {
        return text;
    }
    const QRegularExpressionMatch match = commentPattern.match(text);
    const qsizetype commentAt = match.hasMatch() ? match.capturedStart() : text.size();
    // Only the pairs: a comment that mentions "5C 23" is shown as written.
    QString shown = toHexString(QByteArrayView(payload).first(commentAt), QStringLiteral(" "));
    // An escaped "#" shows as the byte it stands for: the bytes of "A\#" give "41 5C 23" and end
    // as "41 23".
    shown.replace(QStringLiteral("5C 23"), QStringLiteral("23"));
    if (match.hasMatch()) {
        shown += u' ';
        shown += QStringView(text).mid(commentAt);
    }
    return shown;
}

QString CommandText::enterCommand(const QByteArray& payload) {
    QString text = toAscii(payload);
    text.remove(commentPattern);
    return text.trimmed();
}

QStringList CommandText::selectionCommands(const QString& selected) {
    QString text = selected;
    // The match swallows the line break after a comment, so one is put back; otherwise "A//x\nB"
    // would come out as the single command "AB".
    text.replace(commentPattern, QStringLiteral("\n"));
    QStringList commands;
    for (QStringView part : QStringView(text).split(u'\n')) {
        const QStringView trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            commands.append(trimmed.toString());
        }
    }
    return commands;
}

std::optional<QString> CommandText::sendLineCommand(const QString& beforeCaret) {
    if (beforeCaret.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return beforeCaret;
}

QStringList CommandText::sendSelectionCommands(const QString& selected) {
    if (selected.trimmed().isEmpty()) {
        return {};
    }
    // Only empty lines are dropped; a line of spaces among others stays in the list.
    return selected.split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace quillon
