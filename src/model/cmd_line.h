#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace quillon {

// One line of a command file: its bytes without a line ending, and the line
// number the editor gave it. Plain value; any thread.
struct CmdLine {
    qint64 lineNo = 0;
    QByteArray payload;

    // {"lineNo":<int>,"payload":"<one code point U+0000..U+00FF per byte>"}.
    nlohmann::ordered_json toMap() const;
    // Strict: throws std::runtime_error unless the object has an integer
    // "lineNo" and a string "payload".
    static CmdLine fromJson(const nlohmann::json& object);

    // One byte per character: the low 8 bits of each UTF-16 code unit.
    static CmdLine fromString(qint64 lineNo, QStringView text);

    // Hexadecimal text: the space-separated parts before the first match of
    // `commentPattern` become bytes, each part read as pairs of digits from
    // its left ("524556" is 52 45 56, "524" is 52 04; "#" escaped as "\#"),
    // the comment follows as text. A part that is not all hexadecimal digits
    // is kept as typed, after the bytes and before the comment, so pasted
    // text is never dropped.
    static CmdLine fromHexString(qint64 lineNo, const QString& text,
                                 const QRegularExpression& commentPattern);

    friend bool operator==(const CmdLine&, const CmdLine&) = default;
};

// The low 8 bits of each UTF-16 code unit of UTF-8 `text`.
QByteArray utf8ToLatin1Bytes(const std::string& text);

}  // namespace quillon
