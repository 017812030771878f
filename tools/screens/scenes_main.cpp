// Renders the scenes a plain start does not show, in the light and the dark
// theme, at each size of looks(): the tag panel with tags counted and a TCP
// link in the status bar, the command editor with stored carriage returns
// and line feeds, the question about a command file changed on disk, the
// question on closing a changed file, and the Open and Save file dialogs as
// they sit on a screen of the window's size. Run with HOME pointing at a
// scratch folder: the program's files are written there.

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
#include "widgets/qt_file_dialogs.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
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

// The window with `dialog` over it where it would sit on a screen as large
// as the window: what a person on such a screen sees.
bool saveWithDialog(QWidget* window, QFileDialog* dialog, const QString& path) {
    const QRect screen(window->mapToGlobal(QPoint(0, 0)), window->size());
    QtFileDialogs::fitToScreen(dialog, screen, nullptr);
    dialog->show();
    settle();
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
    painter.drawPixmap(dialog->pos() - screen.topLeft(), dialog->grab());
    painter.end();
    dialog->hide();
    const bool ok = picture.save(path);
    std::printf("%s%s\n", qPrintable(path), ok ? "" : " (could not be written)");
    return ok;
}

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
        writeFile(appDir + QStringLiteral("connection_settings.json"),
                  R"({"connType":0,"ipAddr":"192.168.100.200","ipPort":4001,)"
                  R"("serialPort":null,"baudrate":115200})");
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

        // The changed file's tab closed: the question before it goes.
        editor->insertPlainText(QStringLiteral("y"));
        QAbstractButton* close = nullptr;
        for (QAbstractButton* b : app.findChildren<QAbstractButton*>()) {
            close = b->accessibleName() == QLatin1String("Close file") ? b : close;
        }
        shown = false;
        QTimer::singleShot(0, &app, [&] {
            waitUntil([&] { return OverlayDialog::top(editor) != nullptr; });
            settle();
            if (OverlayDialog* dialog = OverlayDialog::top(editor)) {
                shown = save(&app, stem + QStringLiteral("_close_question.png"));
                dialog->closeDialog();
            }
        });
        if (close) {
            close->click();
        }
        settle();
        if (!shown) {
            std::printf("%s: no close question\n", qPrintable(stem));
            ++failures;
        }

        for (const auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
            const bool open = mode == QFileDialog::AcceptOpen;
            QFileDialog dialog(&app, open ? QStringLiteral("Open") : QStringLiteral("Save as"),
                               appDir, QStringLiteral("*.json"));
            dialog.setAcceptMode(mode);
            failures += saveWithDialog(&app, &dialog,
                                       stem + (open ? QStringLiteral("_open_dialog.png")
                                                    : QStringLiteral("_save_dialog.png")))
                            ? 0
                            : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return quillon::shots::shotsMain(argc, argv, "scenes", run);
}
