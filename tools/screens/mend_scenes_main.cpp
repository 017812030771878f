// Renders what the mends found from outside show, in the light and the dark
// theme at 400 x 400, 1024 x 600 and full-screen size: hexadecimal mode's
// repeat dialog naming the bytes it sends, a command file deleted on disk
// (its tab marked, the message), one renamed on disk (the tab following it)
// and a refused TCP connect naming its cause. Run with HOME pointing at a
// scratch folder: the program's files are written there.

#include "shot_support.h"

#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "model/connection_settings.h"
#include "pages/command_pane/command_editor.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "widgets/message_bar_host.h"
#include "widgets/overlay_dialog.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace quillon;
using namespace quillon::shots;

// Creates the folder first, from everything before the last slash: "/a/b/mine.json" gives "/a/b".
// Existing content is replaced. The result is false if the file cannot be opened or not all bytes
// are accepted.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Two short command lines, written to both files, so that the repeat dialog has more than one line
// to work with.
const QByteArray kCommands = R"({"cmdLines":[{"lineNo":1,"payload":"REV"},)"
                             R"({"lineNo":2,"payload":"INV"}],"scrollPosition":0.0})";

// Gives six looks: the three sizes in light, then the same three in dark.
QList<Look> mendLooks() {
    QList<Look> all;
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(400, 400), QSize(1024, 600), QSize(1920, 1080)}) {
            all.append({dark ? ThemeMode::dark : ThemeMode::light,
                        dark ? QStringLiteral("dark") : QStringLiteral("light"), size});
        }
    }
    return all;
}

// Listening on port 0 lets the system pick a free port. Once the probe is closed nothing listens
// there, so a connection is refused at once instead of timing out. The number must be read before
// close(), after which serverPort() returns 0.
quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

int run(const QString& outDir) {
    QDir().mkpath(outDir);
    int failures = 0;
    for (const Look& look : mendLooks()) {
        Platform platform = shotPlatform();
        const QString appDir = getApplicationDirectory(*platform.documents);
        const QString commands =
            getApplicationDirectory(*platform.documents, QStringLiteral("commands"));
        const QString mine = commands + QStringLiteral("mine.json");
        const QString other = commands + QStringLiteral("other.json");
        // QFile::rename() does not overwrite, so a leftover target would make the rename further
        // down fail.
        QFile::remove(commands + QStringLiteral("renamed.json"));  // left by the last look
        // Both files are written anew for each look, because the previous one deleted the first
        // and renamed the second.
        writeFile(mine, kCommands);
        writeFile(other, kCommands);
        // The settings files must be on disk before the registry and application are created, so
        // that they are there to be read at start. The first path fills both places marked %1,
        // which makes that file open and selected.
        writeFile(appDir + QStringLiteral("program_settings.json"),
                  QStringLiteral(R"({"openedFiles":["%1","%2"],"selectedFile":"%1",)"
                                 R"("autoSave":false})")
                      .arg(mine, other)
                      .toUtf8());
        writeFile(appDir + QStringLiteral("view_settings.json"), R"({"tx_hex":true})");
        Registry registry(platform);
        registry.read(themeProvider)->setValue(look.mode);
        auto* connector = registry.read(connectionProvider);
        const QString logFolder =
            getApplicationDirectory(*platform.documents, QStringLiteral("logs"));
        QuillonApp app(registry, logFolder);
        showAt(app, look);
        // The opened files come from these settings, so the editor is not looked up or used until
        // they are loaded.
        waitUntil([&] { return registry.read(programSettingsProvider)->isLoaded(); });
        settle();
        const QString stem = stemOf(outDir, QStringLiteral("mend_"), look);
        auto* editor = app.findChild<CommandEditor*>();
        auto* bar = app.findChild<MessageBarHost*>();
        if (!editor || !bar) {
            std::printf("no command editor or message bar\n");
            return 1;
        }
        // Waits until the message bar's text begins with the given words, then takes the picture.
        // If the message does not come in time, this counts one failure and returns, so the
        // remaining scenes still run.
        auto shotOnMessage = [&](const QString& start, const QString& end) {
            if (!waitUntil([&] { return bar->currentText().startsWith(start); }, 10000)) {
                std::printf("%s: no message \"%s\"\n", qPrintable(stem), qPrintable(start));
                ++failures;
                return;
            }
            waitUntil([] { return false; }, 400);  // the bar has slid in
            failures += save(&app, stem + end) ? 0 : 1;
        };

        // Hexadecimal mode: both lines selected, "Send Repeatedly…".
        editor->setFocus();
        editor->selectAll();
        bool shown = false;
        // Queued before the dialog is opened, so it is already in place if openRepeatDialog() does
        // not return until the dialog is closed. The callback takes the picture and then closes
        // the dialog itself.
        QTimer::singleShot(0, &app, [&] {
            waitUntil([&] { return OverlayDialog::top(editor) != nullptr; });
            settle();
            // Looked up again because the wait may have run out with no dialog open; shown then
            // stays false.
            if (OverlayDialog* dialog = OverlayDialog::top(editor)) {
                shown = save(&app, stem + QStringLiteral("_hex_repeat.png"));
                dialog->closeDialog();
            }
        });
        editor->openRepeatDialog();
        settle();
        // Covers both a dialog that did not appear and a picture that could not be saved, each
        // counted as one failure.
        if (!shown) {
            std::printf("%s: no repeat dialog\n", qPrintable(stem));
            ++failures;
        }

        QFile::remove(mine);
        shotOnMessage(QStringLiteral("mine.json was deleted"), QStringLiteral("_deleted.png"));
        // Uses the second file, since the first is already gone. The new name stays in the same
        // folder.
        QFile::rename(other, commands + QStringLiteral("renamed.json"));
        shotOnMessage(QStringLiteral("other.json was renamed"), QStringLiteral("_renamed.png"));

        ConnectionSettings link;
        link.connType = ConnectionType::tcp;
        link.ipAddr = QStringLiteral("127.0.0.1");
        link.ipPort = closedLoopbackPort();
        // waitFor() keeps the event loop running until the task is done, so the new address is in
        // place before connect() starts.
        QCoro::waitFor(
            connector->setConnectionSettings(std::make_shared<ConnectionSettings>(link), false));
        // The connection is expected to fail; what counts is the message it leaves in the bar.
        QCoro::waitFor(connector->connect());
        shotOnMessage(QStringLiteral("Could not connect"), QStringLiteral("_tcp_refused.png"));
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return quillon::shots::shotsMain(argc, argv, "mend scenes", run);
}
