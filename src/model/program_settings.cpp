/*
 * Turns the program's settings into a JSON document and back. Writing goes from the struct through
 * an ordered JSON object to text. Reading parses the text, then checks each value's type while
 * filling a fresh struct, so a failure throws and no half-read settings reach the caller.
 */
#include "model/program_settings.h"

#include "model/json_fields.h"

#include <stdexcept>

namespace quillon {

namespace {

using namespace json_fields;

[[noreturn]] void wrongType(const char* key) {
    reject(key, "has the wrong type");
}

QList<double> floats(const nlohmann::json& array, const char* key) {
    if (!array.is_array()) {
        wrongType(key);
    }
    QList<double> out;
    for (const auto& v : array) {
        // Whole numbers are refused: [1, 0.5] throws while [1.0, 0.5] passes. Documents written
        // here still read back, because the library writes the double 1.0 as "1.0".
        if (!v.is_number_float()) {
            wrongType(key);
        }
        out.append(v.get<double>());
    }
    return out;
}

// `v` must hold a string, which the caller checks first; get_ref throws the library's own
// exception otherwise.
QString qstr(const nlohmann::json& v) {
    const auto& s = v.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

ProgramSettings ProgramSettings::copyWith(bool newAutoSave) const {
    ProgramSettings copy = *this;
    copy.autoSave = newAutoSave;
    return copy;
}

nlohmann::ordered_json ProgramSettings::toMap() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const QString& path : openedFiles) {
        files.push_back(path.toStdString());
    }
    object["openedFiles"] = std::move(files);
    nlohmann::ordered_json split = nlohmann::ordered_json::array();
    for (double fraction : windowSplit) {
        split.push_back(fraction);
    }
    object["windowSplit"] = std::move(split);
    // No selection is written as null, so the key is there either way, unlike applicationBounds.
    object["selectedFile"] =
        selectedFile ? nlohmann::ordered_json(selectedFile->toStdString()) : nullptr;
    object["autoSave"] = autoSave;
    if (applicationBounds) {
        const QRectF& r = *applicationBounds;
        object["applicationBounds"] = {r.x(), r.y(), r.width(), r.height()};
    }
    return object;
}

QByteArray ProgramSettings::toDocument() const {
    const std::string text = toMap().dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

ProgramSettings ProgramSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("the program settings are not a JSON object");
    }
    ProgramSettings settings;
    if (const auto* files = present(object, "openedFiles")) {
        if (!files->is_array()) {
            wrongType("openedFiles");
        }
        for (const auto& path : *files) {
            if (!path.is_string()) {
                wrongType("openedFiles");
            }
            settings.openedFiles.append(qstr(path));
        }
    }
    if (const auto* split = present(object, "windowSplit")) {
        // Replaces the default split as a whole and checks no length: an empty array leaves an
        // empty split.
        settings.windowSplit = floats(*split, "windowSplit");
    }
    settings.selectedFile = optionalString(object, "selectedFile");
    settings.autoSave = optionalBool(object, "autoSave").value_or(true);
    if (const auto* bounds = present(object, "applicationBounds")) {
        const QList<double> b = floats(*bounds, "applicationBounds");
        // Checked before the indexing below: three or five numbers are reported like a wrong type.
        if (b.size() != 4) {
            wrongType("applicationBounds");
        }
        settings.applicationBounds = QRectF(b[0], b[1], b[2], b[3]);
    }
    return settings;
}

ProgramSettings ProgramSettings::fromDocument(const QByteArray& document) {
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(document.cbegin(), document.cend());
    } catch (const nlohmann::json::exception& e) {
        // The library's exceptions do not derive from std::runtime_error, so they are translated
        // to keep to the one type callers expect. fromJson() runs outside the try, so its own
        // messages do not get this prefix.
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    return fromJson(object);
}

}  // namespace quillon
