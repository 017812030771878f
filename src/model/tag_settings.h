#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace quillon {

// The tag panel's own settings: the tag pattern, whether the panel is shown
// and the share of the response window it takes. Stored as
// "tag_settings.json", apart from the other settings files. Plain value; any
// thread.
struct TagSettings {
    // Half the response window: at 1024 x 600 the table shows five rows or more.
    static constexpr double kDefaultPanelFraction = 0.5;

    QString pattern = QStringLiteral("[0-9A-Fa-f]{24,}");
    bool panelVisible = false;
    double panelFraction = kDefaultPanelFraction;  // of the response window's height, in (0, 1)

    bool operator==(const TagSettings&) const = default;

    // Keys in file order: pattern, panel_visible, panel_fraction (always with
    // a fraction).
    nlohmann::ordered_json toMap() const;
    // Strict: a missing key or null gives the default; a value of the wrong
    // type, or a fraction outside (0, 1), throws std::runtime_error, so a bad
    // file is rejected as a whole.
    static TagSettings fromJson(const nlohmann::json& object);
};

}  // namespace quillon
