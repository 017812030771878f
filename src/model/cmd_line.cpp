#include "model/cmd_line.h"

#include "shared/helpers.h"

#include <stdexcept>

namespace quillon {

namespace {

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

QByteArray utf8ToLatin1Bytes(const std::string& text) {
    return latin1Bytes(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

nlohmann::ordered_json CmdLine::toMap() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["lineNo"] = static_cast<std::int64_t>(lineNo);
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

CmdLine CmdLine::fromHexString(qint64 lineNo, const QString& text,
                               const QRegularExpression& commentPattern) {
    const QRegularExpressionMatch match = commentPattern.match(text);
    const qsizetype commentAt = match.hasMatch() ? match.capturedStart() : text.size();
    const QStringView hexPart = QStringView(text).left(commentAt);
    const QStringView comment = QStringView(text).mid(commentAt);

    QByteArray bytes;
    QString kept;  // parts that are no number, as the user typed them
    for (QStringView part : hexPart.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = isHexDigits(part) ? part.toLongLong(&ok, 16) : 0;
        if (!ok) {
            if (!kept.isEmpty()) {
                kept += u' ';
            }
            kept += part;
            continue;
        }
        const char byte = static_cast<char>(value & 0xFF);
        if (byte == '#') {
            bytes.append('\\');  // keeps a data "#" from reading as a comment start
        }
        bytes.append(byte);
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
