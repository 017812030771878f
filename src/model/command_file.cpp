/*
 * Converts an open command file to its JSON document and back. Writing goes from toMap() to
 * compact text; reading parses the text, then checks and copies the fields. Only the lines and the
 * scroll offset travel through the document: the caller supplies name and path again, and the
 * remaining members start at their defaults.
 */
#include "model/command_file.h"

#include <cmath>
#include <stdexcept>

namespace quillon {

nlohmann::ordered_json CommandFile::toMap() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // No list and an empty list stay distinct: the first is written as null, the second as [].
    if (cmdLines) {
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        for (const CmdLine& line : *cmdLines) {
            lines.push_back(line.toMap());
        }
        object["cmdLines"] = std::move(lines);
    } else {
        object["cmdLines"] = nullptr;
    }
    // A non-finite offset would be written as null and make the document unreadable.
    object["scrollPosition"] = std::isfinite(scrollPosition) ? scrollPosition : 0.0;
    return object;
}

QByteArray CommandFile::toDocument() const {
    const std::string text = toMap().dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

CommandFile CommandFile::fromJson(const nlohmann::json& object, const QString& name,
                                  const QString& path) {
    if (!object.is_object()) {
        throw std::runtime_error("the command document is not a JSON object");
    }
    CommandFile file;
    file.name = name;
    file.path = path;

    const auto scroll = object.find("scrollPosition");
    // An integer such as 0 is refused too. Documents from toMap() pass, since a double of zero is
    // dumped as 0.0.
    if (scroll == object.end() || !scroll->is_number_float()) {
        throw std::runtime_error("\"scrollPosition\" is missing or not a floating-point number");
    }
    file.scrollPosition = scroll->get<double>();

    const auto lines = object.find("cmdLines");
    if (lines != object.end() && !lines->is_null()) {
        if (!lines->is_array()) {
            throw std::runtime_error("\"cmdLines\" is not an array");
        }
        std::vector<CmdLine> read;
        read.reserve(lines->size());
        for (const auto& line : *lines) {
            read.push_back(CmdLine::fromJson(line));
        }
        file.cmdLines = std::move(read);
    }
    return file;
}

CommandFile CommandFile::fromDocument(const QByteArray& document, const QString& name,
                                      const QString& path) {
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(document.cbegin(), document.cend());
    } catch (const nlohmann::json::exception& e) {
        // The library's exceptions do not derive from std::runtime_error, so they are turned into
        // the type fromJson() throws as well.
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    return fromJson(object, name, path);
}

QString CommandFile::nameFromPath(const QString& path) {
    // Without a slash the whole path is the last component; a name that starts with a dot, such as
    // ".json", gives an empty result.
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.section(QLatin1Char('.'), 0, 0);
}

}  // namespace quillon
