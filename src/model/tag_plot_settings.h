#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace quillon {

// How the tag panel's plot is drawn: the field whose values split the reads
// (empty: not split). Stored as "tag_plot_settings.json", a file of its own
// beside "tag_settings.json". Plain value; any thread.
struct TagPlotSettings {
    QString splitField;

    bool operator==(const TagPlotSettings&) const = default;

    // Keys in file order: split_field.
    nlohmann::ordered_json toMap() const;
    // Strict: a missing key or null gives the default; a value of the wrong
    // type, or a name no group can have, throws std::runtime_error, so a bad
    // file is rejected as a whole.
    static TagPlotSettings fromJson(const nlohmann::json& object);
};

}  // namespace quillon
