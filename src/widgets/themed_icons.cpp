/*
 * Gives callers icons by name from one icon theme, adding the bundled resource folder to Qt's
 * search paths the first time that is needed.
 */
#include "widgets/themed_icons.h"

#include "widgets/assets.h"

#include <QStringList>

#include <mutex>

namespace quillon {

void installIconTheme() {
    static std::once_flag once;
    std::call_once(once, [] {
        initAssets();
        QStringList paths = QIcon::themeSearchPaths();
        const QString bundled = QStringLiteral(":/assets/icons");
        if (!paths.contains(bundled)) {
            paths.append(bundled);  // after the system's folders: a fallback
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QString::fromLatin1(kIconThemeName));
        QIcon::setFallbackThemeName(QString::fromLatin1(kIconThemeName));
    });
}

// Installing first means no caller has to set the theme up beforehand.
QIcon themedIcon(const QString& name) {
    installIconTheme();
    return QIcon::fromTheme(name);
}

}  // namespace quillon
