#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace quillon {

// Axis of the main window's split; the index is stored in the view settings.
// `autoOrientation` follows the window's shape (`auto` is a C++ keyword).
enum class MainWindowOrientation { horizontal = 0, vertical = 1, autoOrientation = 2 };

// The orientation of a stored index, or nothing when it is out of range.
std::optional<MainWindowOrientation> mainWindowOrientationFromIndex(qint64 index);

// "horizontal", "vertical", "auto".
QString mainWindowOrientationName(MainWindowOrientation orientation);

// The axis actually used for a window of `windowSize`: auto is horizontal only
// when the window is strictly wider than tall, so a square is vertical.
MainWindowOrientation effectiveOrientation(MainWindowOrientation orientation, QSizeF windowSize);

}  // namespace quillon
