// Renders the main window while a sequence runs (the strip, the marked line,
// the coloured directives), and the message that ends it, in the light and
// the dark theme, at 400 x 400 and 1920 x 1080, into PNG files for a person
// to look at. Usage: sequence_shots <folder>
#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "model/connection_settings.h"
#include "pages/command_pane/command_editor.h"
#include "pages/command_pane/sequence_strip.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/sequence_notifier.h"
#include "support/scripted_peer.h"
#include "support/test_env.h"
#include "widgets/orvanta_app.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace quillon;

namespace {

// Runs thirty passes over the event queue, so work that one pass posts is taken by a later one.
// The 10 is an upper limit in milliseconds for a pass, not a delay: a pass returns early once
// nothing is pending, so anything driven by a timer needs spinFor or waitUntil instead.
void settle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A failed write shows only as a note after the printed path; the run goes on and the exit code
// stays 0.
void save(QWidget* widget, const QString& path) {
    std::printf("%s%s\n", qPrintable(path), widget->grab().save(path) ? "" : " (not written)");
}

}  // namespace

int main(int argc, char** argv) {
    test::isolateHome();
    // Qt reads this variable while QApplication is constructed, so it has to be set before that. A
    // value given by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    installThemeStyle();
    registerEuclidFont();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QDir().mkpath(out);

    // Two themes by two sizes make four rounds with two pictures each, for example
    // /tmp/sequence_dark_1920x1080_running.png.
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(400, 400), QSize(1920, 1080)}) {
            const QString stem = QStringLiteral("%1/sequence_%2_%3x%4")
                                     .arg(out, dark ? "dark" : "light")
                                     .arg(size.width())
                                     .arg(size.height());
            // Each round builds its own platform, registry and window. The order of declaration
            // matters: locals are destroyed in reverse, so the window goes before the registry it
            // refers to.
            test::TestPlatform platform;
            Registry registry(platform.platform());
            registry.read(themeProvider)->setValue(dark ? ThemeMode::dark : ThemeMode::light);
            QuillonApp app(registry,
                           getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
            app.resize(size);
            app.show();
            test::waitUntil([&] { return registry.read(programSettingsProvider)->isLoaded(); });
            settle();

            test::ScriptedPeer peer;
            peer.answer("VER", {"V1.2 RFID reader"});
            peer.answer("INV",
                        {"TAG 3000E28011606000020C9E9F41", "TAG 3000E28011606000020C9E9F42"});
            auto link = std::make_shared<ConnectionSettings>();
            link->connType = ConnectionType::tcp;
            link->ipAddr = QStringLiteral("127.0.0.1");
            link->ipPort = peer.port();
            DeviceConnector* connector = registry.read(connectionProvider);
            // waitFor spins an event loop until the task is done, so the settings are in place
            // before connect starts.
            QCoro::waitFor(connector->setConnectionSettings(link, false));
            QCoro::waitFor(connector->connect());

            auto* editor = app.findChild<CommandEditor*>();
            editor->setFocus();
            const QStringList lines = {"# inventory check",
                                       "#! fail ERROR|NAK",
                                       "VER",
                                       "#! expect V\\d",
                                       "INV",
                                       "#! expect TAG (?<epc>[0-9A-F]{24})",
                                       "#! expect DONE within 30000",
                                       "WRITE ${epc} // then write",
                                       "#! wait 500"};
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
                }
                QTest::keyClicks(editor, lines[i]);
            }
            settle();
            runSequenceFromEditor(registry, editor);
            test::waitUntil(
                [&] { return registry.read(sequenceProvider)->runner().currentLine() == 7; });
            test::spinFor(400);
            settle();
            save(&app, stem + "_running.png");
            registry.read(sequenceProvider)->stop();
            test::spinFor(400);  // the message bar slides in
            settle();
            save(&app, stem + "_stopped.png");
            // Disconnects while the peer still exists; it is destroyed at the end of the round,
            // before the window and the registry.
            QCoro::waitFor(connector->disconnect());
            settle();
        }
    }
    return 0;
}
