/*
 * Converts the split's orientation from its stored index, to its name, and to the axis used for a
 * given window size.
 */
#include "model/main_window_orientation.h"

namespace quillon {

std::optional<MainWindowOrientation> mainWindowOrientationFromIndex(qint64 index) {
    // Spelled out instead of cast, so a stored 3 or -1 gives nothing rather than an invalid enum
    // value. The cases must stay in step with the enum's numbers.
    switch (index) {
        case 0:
            return MainWindowOrientation::horizontal;
        case 1:
            return MainWindowOrientation::vertical;
        case 2:
            return MainWindowOrientation::autoOrientation;
        default:
            return std::nullopt;
    }
}

QString mainWindowOrientationName(MainWindowOrientation orientation) {
    switch (orientation) {
        case MainWindowOrientation::horizontal:
            return QStringLiteral("horizontal");
        case MainWindowOrientation::vertical:
            return QStringLiteral("vertical");
        case MainWindowOrientation::autoOrientation:
            // Leaves the switch for the shared return, which also covers a value outside the enum.
            break;
    }
    return QStringLiteral("auto");
}

MainWindowOrientation effectiveOrientation(MainWindowOrientation orientation, QSizeF windowSize) {
    if (orientation != MainWindowOrientation::autoOrientation) {
        return orientation;
    }
    return windowSize.width() > windowSize.height() ? MainWindowOrientation::horizontal
                                                    : MainWindowOrientation::vertical;
}

}  // namespace quillon
