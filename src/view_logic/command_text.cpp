/*
 * Converts between the text the command editor shows and the bytes a stored line holds, and turns
 * lines or selections into commands to send. Text mode swaps line feeds and carriage returns for
 * pictures on the way out and back on the way in; hexadecimal sends derive a payload with
 * deriveLine and cut it with hexCommand. Comment offsets found in the text from toAscii also serve
 * as byte offsets into the payload, so that text must keep one character per byte.
 */
#include "view_logic/command_text.h"

#include "shared/command_language.h"
#include "shared/helpers.h"
#include "shared/hex_typing_correction.h"

namespace quillon {

QString CommandText::shownText(QString stored) {
    stored.replace(u'\n', QChar(kShownLineFeed));
    stored.replace(u'\r', QChar(kShownCarriageReturn));
    return stored;
}

QString CommandText::storedText(QString shown) {
    shown.replace(QChar(kShownLineFeed), u'\n');
    shown.replace(QChar(kShownCarriageReturn), u'\r');
    return shown;
}

CmdLine CommandText::deriveLine(qint64 lineNo, const QString& line, bool hex) {
    if (hex) {
        return CmdLine::fromHexString(lineNo, HexTypingCorrection::dropNonHexCharacters(line),
                                      commentPattern);
    }
    return CmdLine::fromString(lineNo, storedText(line));
}

std::vector<CmdLine> CommandText::deriveLines(QStringView text, bool hex) {
    std::vector<CmdLine> lines;
    qint64 lineNo = 1;
    for (QStringView line : text.split(u'\n')) {
        lines.push_back(deriveLine(lineNo++, line.toString(), hex));
    }
    return lines;
}

QString CommandText::displayLine(const QByteArray& payload, bool hex) {
    const QString text = toAscii(payload);
    if (!hex) {
        return shownText(text);
    }
    const QRegularExpressionMatch match = commentPattern.match(text);
    const qsizetype commentAt = match.hasMatch() ? match.capturedStart() : text.size();
    // Only the pairs: a comment that mentions "5C 23" is shown as written.
    QString shown = toHexString(QByteArrayView(payload).first(commentAt), QStringLiteral(" "));
    // Single spaces part the pairs, so a match can only begin on a whole pair: bytes 41 5C 23 42
    // show as "41 23 42".
    shown.replace(QStringLiteral("5C 23"), QStringLiteral("23"));
    if (match.hasMatch()) {
        shown += u' ';
        shown += shownText(text.mid(commentAt));
    }
    return shown;
}

QString CommandText::hexCommand(const QByteArray& payload) {
    const QString text = toAscii(payload);
    const QRegularExpressionMatch comment = commentPattern.match(text);
    return comment.hasMatch() ? text.left(comment.capturedStart()) : text;
}

QStringList CommandText::hexCommands(QStringView shown) {
    QStringList commands;
    for (QStringView line : shown.split(u'\n')) {
        // Only the payload is read here, so the line number does not matter.
        QString command = hexCommand(deriveLine(0, line.toString(), true).payload);
        if (!command.isEmpty()) {
            commands.append(std::move(command));
        }
    }
    return commands;
}

QString CommandText::enterCommand(const QByteArray& payload, bool hex) {
    if (hex) {
        return hexCommand(payload);
    }
    QString text = toAscii(payload);
    text.remove(commentPattern);
    // This trims stored bytes, so a line feed or carriage return at either end goes along with the
    // spaces.
    return text.trimmed();
}

QStringList CommandText::selectionCommands(const QString& selected, bool hex) {
    if (hex) {
        return hexCommands(selected);
    }
    QString text = selected;
    // A comment turns into a line break instead of vanishing, which keeps the text on its two
    // sides from joining into one command.
    text.replace(commentPattern, QStringLiteral("\n"));
    QStringList commands;
    for (QStringView part : QStringView(text).split(u'\n')) {
        const QStringView trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            // Trimming came first, on shown text, where a picture is not white space: a closing
            // U+240D survives and is sent as 0x0D.
            commands.append(storedText(trimmed.toString()));
        }
    }
    return commands;
}

std::optional<QString> CommandText::sendLineCommand(const QString& beforeCaret, bool hex) {
    if (hex) {
        QString command = hexCommand(deriveLine(0, beforeCaret, true).payload);
        return command.isEmpty() ? std::nullopt : std::optional<QString>(std::move(command));
    }
    // Only the test trims; the command returned below keeps its spaces and its comment.
    if (beforeCaret.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return storedText(beforeCaret);
}

QStringList CommandText::sendSelectionCommands(const QString& selected, bool hex) {
    if (hex) {
        return hexCommands(selected);
    }
    if (selected.trimmed().isEmpty()) {
        return {};
    }
    // Just the empty lines go: "AT", "", " " and "OK" give three commands, the one space among
    // them.
    QStringList commands = selected.split(u'\n', Qt::SkipEmptyParts);
    for (QString& command : commands) {
        command = storedText(command);
    }
    return commands;
}

QString CommandText::shownCommand(const QString& command) {
    QString shown = command;
    shown.replace(QStringLiteral("\\#"), QStringLiteral("#"));
    for (QChar& c : shown) {
        if (c.unicode() < 0x20) {
            // The pictures follow the order of the control codes, so 0x0D becomes U+240D; 0x7F
            // lies outside that run and has its own case.
            c = QChar(0x2400 + c.unicode());
        } else if (c.unicode() == 0x7F) {
            c = QChar(0x2421);
        }
    }
    return shown;
}

}  // namespace quillon
