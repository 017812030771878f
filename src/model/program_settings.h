#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillon {

// What the program remembers between runs: the window frame, the split, the
// open command files with the selected one, and the auto-save switch. Stored
// as "program_settings.json". Plain value; any thread.
struct ProgramSettings {
    QStringList openedFiles;
    QList<double> windowSplit{0.5, 0.5};
    std::optional<QString> selectedFile;
    // x, y, width, height in logical pixels; none keeps the host's frame.
    std::optional<QRectF> applicationBounds;
    bool autoSave = true;

    ProgramSettings copyWith(bool newAutoSave) const;

    // Keys in file order: openedFiles, windowSplit, selectedFile, autoSave and,
    // only when set, applicationBounds as [x, y, width, height].
    nlohmann::ordered_json toMap() const;
    QByteArray toDocument() const;
    // Missing or null keys take their defaults; a value of another type throws
    // std::runtime_error.
    static ProgramSettings fromJson(const nlohmann::json& object);
    static ProgramSettings fromDocument(const QByteArray& document);

    friend bool operator==(const ProgramSettings&, const ProgramSettings&) = default;
};

}  // namespace quillon
