// Renders the scenes a plain start does not show, in the light and the dark
// theme, at the smallest and at a full-screen size: the tag panel with tags
// counted, the command editor with stored carriage returns and line feeds,
// and the question about a command file changed on disk. Run with HOME
// pointing at a scratch folder: the program's files are written there.

#include "shot_support.h"

#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "model/line_ending.h"
#include "pages/command_pane/command_editor.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "widgets/orvanta_app.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

using namespace quillon;
using namespace quillon::shots;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

const QByteArray kCommands = R"({"cmdLines":[)"
                             R"({"lineNo":1,"payload":"ver\r"},)"
                             R"({"lineNo":2,"payload":"rd 0\r\n"},)"
                             R"({"lineNo":3,"payload":"wr 1 A5\n"},)"
                             R"({"lineNo":4,"payload":"inv # stop with \r"}],)"
                             R"("scrollPosition":0.0})";

int run(const QString& outDir) {
    QDir().mkpath(outDir);
    int failures = 0;
    for (const Look& look : looks()) {
        Platform platform = shotPlatform();
        const QString appDir = getApplicationDirectory(*platform.documents);
        const QString commands =
            getApplicationDirectory(*platform.documents, QStringLiteral("commands")) +
            QStringLiteral("line breaks.json");
        writeFile(commands, kCommands);
        writeFile(appDir + QStringLiteral("program_settings.json"),
                  QStringLiteral(R"({"openedFiles":["%1"],"selectedFile":"%1",)"
                                 R"("autoSave":false})")
                      .arg(commands)
                      .toUtf8());
        writeFile(appDir + QStringLiteral("tag_settings.json"),
                  R"({"pattern":"E2[0-9A-F]{22}","panel_visible":true,)"
                  R"("panel_fraction":0.9})");
        Registry registry(platform);
        registry.read(themeProvider)->setValue(look.mode);
        registry.read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        registry.read(connectionProvider);
        const QString logFolder =
            getApplicationDirectory(*platform.documents, QStringLiteral("logs"));
        QuillonApp app(registry, logFolder);
        showAt(app, look);
        waitUntil([&] { return registry.read(programSettingsProvider)->isLoaded(); });
        QByteArray lines;
        for (int i = 1; i <= 40; ++i) {
            for (int n = 0; n < i % 7 + 1; ++n) {
                lines += QStringLiteral("E2801160600002%1\n")
                             .arg(i, 10, 10, QLatin1Char('0'))
                             .toLatin1();
            }
        }
        registry.read(responseDataProvider)->handleData(lines);
        waitUntil([] { return false; }, 1200);  // counted and refreshed
        settle();
        const QString stem = stemOf(outDir, QString(), look);
        failures += save(&app, stem + QStringLiteral("_tags.png")) ? 0 : 1;

        auto* editor = app.findChild<CommandEditor*>();
        if (!editor) {
            std::printf("no command editor\n");
            return 1;
        }
        failures += save(editor, stem + QStringLiteral("_editor.png")) ? 0 : 1;

        // An unsaved edit here, another version on disk, then the save key.
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("x"));
        writeFile(commands, QByteArray(kCommands).replace("ver", "VER"));
        bool shown = false;
        QTimer::singleShot(0, &app, [&] {
            waitUntil([&] { return OverlayDialog::top(editor) != nullptr; });
            settle();
            if (OverlayDialog* dialog = OverlayDialog::top(editor)) {
                shown = save(&app, stem + QStringLiteral("_disk_question.png"));
                dialog->closeDialog();
            }
        });
        pressKey(editor, Qt::Key_S, Qt::ControlModifier);
        settle();
        if (!shown) {
            std::printf("%s: no question\n", qPrintable(stem));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return quillon::shots::shotsMain(argc, argv, "scenes", run);
}
