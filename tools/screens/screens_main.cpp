// Renders the main window, in the light and the dark theme, at the smallest
// and at a full-screen size, and each settings dialog opened from the icon
// bar with the keyboard, into PNG files. Run with HOME pointing at a scratch
// folder: the program's settings files are written there.

#include "shot_support.h"

#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "pages/icon_bar/icon_bar.h"
#include "pages/main_page.h"
#include "provider/program_settings_notifier.h"
#include "widgets/orvanta_app.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

using namespace quillon;
using namespace quillon::shots;

struct Dialog {
    const char* file;
    int tabs;  // Tab presses from the connect button to its icon button
};

int run(const QString& outDir) {
    QDir().mkpath(outDir);
    int failures = 0;
    const Dialog dialogs[] = {{"connection", 1}, {"view", 4}, {"comm", 5}};
    for (const Look& look : looks()) {
        Platform platform = shotPlatform();
        Registry registry(platform);
        registry.read(themeProvider)->setValue(look.mode);
        const QString logFolder =
            getApplicationDirectory(*platform.documents, QStringLiteral("logs"));
        QuillonApp app(registry, logFolder);
        showAt(app, look);
        waitUntil([&] { return registry.read(programSettingsProvider)->isLoaded(); });
        settle();
        const QString stem = stemOf(outDir, QStringLiteral("main_"), look);
        failures += save(&app, stem + QStringLiteral(".png")) ? 0 : 1;

        auto* page = app.frame()->home()->findChild<IconBar*>();
        for (const Dialog& d : dialogs) {
            // Tab from the connect button to the dialog's button, then Space,
            // as a keyboard user opens it; the dialog waits in its own loop.
            QWidget* focus = page->connectButton();
            focus->setEnabled(true);  // no link configured: only to start the walk
            focus->setFocus();
            for (int i = 0; i < d.tabs; ++i) {
                pressKey(QApplication::focusWidget(), Qt::Key_Tab);
            }
            page->refresh();
            QWidget* opener = QApplication::focusWidget();
            std::printf("opening %s from %s\n", d.file,
                        opener ? qPrintable(opener->accessibleName()) : "nowhere");
            const QString path = stem + QStringLiteral("_%1.png").arg(QLatin1String(d.file));
            bool shown = false;
            QTimer::singleShot(0, &app, [&] {
                waitUntil([&] { return OverlayDialog::top(page) != nullptr; });
                settle();
                if (OverlayDialog* dialog = OverlayDialog::top(page)) {
                    shown = save(&app, path);
                    pressKey(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                             Qt::Key_Escape);
                    if (OverlayDialog::top(page) == dialog) {
                        dialog->closeDialog();
                    }
                }
            });
            pressKey(opener, Qt::Key_Space);
            settle();
            if (!shown) {
                std::printf("%s: the dialog did not open\n", qPrintable(path));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return quillon::shots::shotsMain(argc, argv, "screens", run);
}
