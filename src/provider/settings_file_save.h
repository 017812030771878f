#pragma once

#include <QString>

#include <functional>

namespace quillon {

class Registry;

// Runs `save`, which writes the settings file `fileName`. A failure is logged
// and shown as an error message naming the file; the holder keeps its record,
// so nothing the user set is lost and the next close tries again.
// Returns whether the file was written.
bool saveSettingsFile(Registry& registry, const QString& fileName,
                      const std::function<void()>& save);

}  // namespace quillon
