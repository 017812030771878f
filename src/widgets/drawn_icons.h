#pragma once

#include <QColor>
#include <QIcon>

namespace quillon {

// The few icons of the command side, from the desktop's icon theme where it
// has them, else drawn in `color` so they follow the theme.
class DrawnIcons {
public:
    static QIcon plus(const QColor& color);
    static QIcon cross(const QColor& color);
    static QIcon save(const QColor& color);
    static QIcon clear(const QColor& color);
};

}  // namespace quillon
