#pragma once

#include "model/cmd_line.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace quillon {

// How the command editor turns its text into stored lines and back, and which
// commands its send actions produce. No widgets; any thread.
class CommandText {
public:
    // A text field breaks lines at both line feed and carriage return, so a
    // stored byte 0x0A or 0x0D is shown as its control picture (U+240A,
    // U+240D) and every stored line stays one shown line.
    static constexpr char16_t kShownLineFeed = u'\u240A';
    static constexpr char16_t kShownCarriageReturn = u'\u240D';
    // Latin-1 text with those two bytes replaced by their pictures.
    static QString shownText(QString stored);
    // The other way: the pictures become the bytes they stand for again.
    static QString storedText(QString shown);

    // One line of editor text as a stored line: one byte per character (a
    // control picture as its byte), or in hexadecimal mode the bytes its
    // pairs stand for, anything but digits and white space before a comment
    // dropped.
    static CmdLine deriveLine(qint64 lineNo, const QString& line, bool hex);
    // Every line of `text` (split at "\n"), numbered from 1.
    static std::vector<CmdLine> deriveLines(QStringView text, bool hex);

    // How a stored line is shown: one character per byte, or hexadecimal
    // pairs with a data "#" (stored as 5C 23) shown as the pair 23 and any
    // comment kept as text after one space; line feeds and carriage returns
    // as their control pictures.
    static QString displayLine(const QByteArray& payload, bool hex);

    // What a line of hexadecimal mode sends, from its stored (or derived)
    // payload: the bytes its pairs stand for, a data "#" escaped as stored,
    // up to its comment. Nothing is trimmed: every byte is data. Every send
    // of hexadecimal mode goes through here, so a line sends the same bytes
    // whichever way it is sent.
    static QString hexCommand(const QByteArray& payload);
    // Shown hexadecimal text (split at "\n") as the commands its lines send,
    // lines that stand for no bytes left out.
    static QStringList hexCommands(QStringView shown);

    // What Enter sends for a stored line: its text without comments, trimmed;
    // in hexadecimal mode hexCommand.
    static QString enterCommand(const QByteArray& payload, bool hex = false);
    // What Enter sends for selected text: the parts between comments and line
    // breaks, trimmed; blank parts are not sent. In hexadecimal mode
    // hexCommands.
    static QStringList selectionCommands(const QString& selected, bool hex = false);

    // "Send Line": the caret's line up to the caret as shown (control
    // pictures as their bytes), or none when it is blank. In hexadecimal
    // mode the bytes its pairs stand for, none without any.
    static std::optional<QString> sendLineCommand(const QString& beforeCaret, bool hex = false);
    // "Send Selection": the selected lines as shown without empty ones; an
    // empty list when the selection is blank. In hexadecimal mode
    // hexCommands.
    static QStringList sendSelectionCommands(const QString& selected, bool hex = false);

    // A command as a label shows it: the "#" that an escaped "\#" sends, and
    // control bytes as their pictures (U+2400 on), so every byte is seen.
    static QString shownCommand(const QString& command);
};

}  // namespace quillon
