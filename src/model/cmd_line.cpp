/*
 * Builds command lines from JSON, plain text or hexadecimal text, and turns them back into JSON. A
 * payload is raw bytes while the text forms are Unicode, so the conversions pair one byte with one
 * character of the same value. The hexadecimal route joins its bytes, the unparsed parts and the
 * comment into one payload.
 */
#include "model/cmd_line.h"

#include "shared/helpers.h"

#include <stdexcept>

namespace quillon {

namespace {

// Compares ASCII ranges, so digits of other scripts are refused; an empty part is no number
// either.
bool isHexDigits(QStringView part) {
    for (QChar c : part) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))) {
            return false;
        }
    }
    return !part.isEmpty();
}

}  // namespace

// The length is passed along, so a NUL inside the text does not cut it short.
QByteArray utf8ToLatin1Bytes(const std::string& text) {
    return latin1Bytes(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

nlohmann::ordered_json CmdLine::toMap() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["lineNo"] = static_cast<std::int64_t>(lineNo);
    // JSON strings are UTF-8, so a byte such as E9 has to go out as U+00E9; on its own it would be
    // invalid there.
    object["payload"] = latin1ToUtf8(payload);
    return object;
}

CmdLine CmdLine::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("a command line is not an object");
    }
    const auto lineNo = object.find("lineNo");
    if (lineNo == object.end() || !lineNo->is_number_integer()) {
        throw std::runtime_error("a command line lacks an integer \"lineNo\"");
    }
    // is_number_integer() also accepts unsigned values, and 9223372036854775808 would turn
    // negative in the signed conversion below.
    if (lineNo->is_number_unsigned() &&
        lineNo->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        throw std::runtime_error("a command line's \"lineNo\" is out of range");
    }
    const auto payload = object.find("payload");
    if (payload == object.end() || !payload->is_string()) {
        throw std::runtime_error("a command line lacks a string \"payload\"");
    }
    CmdLine line;
    line.lineNo = lineNo->get<std::int64_t>();
    line.payload = utf8ToLatin1Bytes(payload->get_ref<const std::string&>());
    return line;
}

CmdLine CmdLine::fromString(qint64 lineNo, QStringView text) {
    return CmdLine{lineNo, latin1Bytes(text)};
}

// With a pattern that matches from "#", the text "41 zz 23 # note" yields the bytes 41 and 5C 23,
// keeps "zz", and ends as the payload "A\#zz # note". The bytes come first even though "zz" stood
// between them.
CmdLine CmdLine::fromHexString(qint64 lineNo, const QString& text,
                               const QRegularExpression& commentPattern) {
    const QRegularExpressionMatch match = commentPattern.match(text);
    // Without a match the comment starts at the end of the text, so it is empty and everything is
    // read as hexadecimal.
    const qsizetype commentAt = match.hasMatch() ? match.capturedStart() : text.size();
    const QStringView hexPart = QStringView(text).left(commentAt);
    const QStringView comment = QStringView(text).mid(commentAt);

    QByteArray bytes;
    QString kept;  // parts that are no number, as the user typed them
    auto append = [&bytes](char byte) {
        if (byte == '#') {
            bytes.append('\\');  // keeps a data "#" from reading as a comment start
        }
        bytes.append(byte);
    };
    for (QStringView part : hexPart.split(u' ', Qt::SkipEmptyParts)) {
        if (!isHexDigits(part)) {
            if (!kept.isEmpty()) {
                kept += u' ';
            }
            kept += part;
            continue;
        }
        // A longer group (spaces deleted, or a file written elsewhere) is
        // its pairs from the left, as typing would have spaced it; a lone
        // last digit is a byte of its own. Never only the low byte.
        for (qsizetype i = 0; i < part.size(); i += 2) {
            // isHexDigits() has passed the part and two digits reach at most FF, so the conversion
            // neither fails nor loses bits.
            append(static_cast<char>(part.mid(i, 2).toUInt(nullptr, 16)));
        }
    }
    if (!kept.isEmpty()) {
        bytes += latin1Bytes(kept);
        if (!comment.isEmpty()) {
            bytes.append(' ');
        }
    }
    bytes += latin1Bytes(comment);
    return CmdLine{lineNo, bytes};
}

}  // namespace quillon
