/*
 * Converts the plot's split field to and from JSON; a name is checked when it is read, while
 * writing stores whatever the struct holds.
 */
#include "model/tag_plot_settings.h"

#include "model/json_fields.h"

#include <stdexcept>

namespace quillon {

using namespace json_fields;

namespace {

// As a group is named: a letter or underscore first, then letters, digits or
// underscores, at most 32 of them.
bool isGroupName(const QString& name) {
    // At most 32 UTF-16 units and no leading digit: "tag_1" passes, "1tag" does not.
    if (name.isEmpty() || name.size() > 32 || name.front().isDigit()) {
        return false;
    }
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

nlohmann::ordered_json TagPlotSettings::toMap() const {
    nlohmann::ordered_json map;
    map["split_field"] = splitField.toStdString();
    return map;
}

TagPlotSettings TagPlotSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("tag plot settings are not a JSON object");
    }
    TagPlotSettings settings;
    if (auto field = optionalString(object, "split_field")) {
        // Empty means no split and skips the name check; isGroupName refuses it, so without this
        // test the output of default settings would not load back.
        if (!field->isEmpty() && !isGroupName(*field)) {
            reject("split_field", "is not the name of a group");
        }
        settings.splitField = std::move(*field);
    }
    return settings;
}

}  // namespace quillon
