#include "widgets/system_appearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace quillon {

bool systemPrefersDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown) {
        return scheme == Qt::ColorScheme::Dark;
    }
#endif
    // The frame themes itself only, so the application palette is still the
    // desktop's: dark text on light windows means a light appearance.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

}  // namespace quillon
