#include "app/app_main.h"

#include "app/host_window.h"
#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "widgets/qt_file_dialogs.h"
#include "widgets/qt_window_control.h"
#include "widgets/system_appearance.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

namespace quillon {

int runApp(int argc, char** argv) {
    QApplication app(argc, argv);
    installThemeStyle();  // Fusion with the theme's details
    QApplication::setQuitOnLastWindowClosed(true);
    if (!registerEuclidFont()) {
        std::fprintf(stderr,
                     "Quillon 2: the bundled font could not be loaded; using the default\n");
    }

    // 1. The window and its control.
    auto window = std::make_unique<HostWindow>();
    Platform platform;
    platform.window = std::make_shared<QtWindowControl>(window.get());
    platform.dialogs = std::make_shared<QtFileDialogs>(window.get());
    platform.documents = std::make_shared<SystemDocumentsFolder>();
    platform.systemPrefersDark = [] { return systemPrefersDark(); };

    // 2. The log folder: only the path, nothing is created yet.
    QString logFolder;
    try {
        logFolder = getApplicationDirectory(*platform.documents, QStringLiteral("logs"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quillon 2 cannot start: %s\n", e.what());
        return 1;
    }

    // 3. The registry around the root view.
    Registry registry(platform);
    window->setContent(new QuillonApp(registry, logFolder));
    window->show();
    const int rc = app.exec();
    // The screens go before the holders they watch.
    window.reset();
    return rc;
}

}  // namespace quillon
