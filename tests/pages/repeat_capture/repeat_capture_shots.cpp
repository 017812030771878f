// Renders the main window while commands are sent repeatedly and a capture
// runs, and the "Send Repeatedly" dialog (with a refused value, and without a
// link), in the light and the dark theme, at 400 x 400 and 1920 x 1080, into
// PNG files for a person to look at. Usage: repeat_capture_shots <folder>
#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "model/connection_settings.h"
#include "pages/command_pane/repeat_dialog.h"
#include "provider/capture_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/repeat_notifier.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"
#include "widgets/orvanta_app.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace quillon;

namespace {

// Makes 30 passes over the pending events, each of at most 10 ms. A pass ends early when nothing
// is pending, so this bounds the time at about 300 ms but does not wait that long.
void settle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Prints the path either way and marks a picture that could not be written; the exit code stays 0.
void save(QWidget* widget, const QString& path) {
    std::printf("%s%s\n", qPrintable(path), widget->grab().save(path) ? "" : " (not written)");
}

// The dialog over `app`, grabbed, then closed.
void shootDialog(QuillonApp& app, Registry& registry, const QString& path,
                 const std::function<void(RepeatDialog*)>& prepare,
                 const QStringList& commands = {"ver", "rd 1"}) {
    auto* content = new RepeatDialog(registry, commands);
    auto* dialog = new ScaffoldDialog(app.frame()->home(), content);
    dialog->open();
    // The dialog has to be laid out before `prepare` works on it, and the second pass lets the
    // result of `prepare` show before the grab.
    settle();
    prepare(content);
    settle();
    // Grabs the whole window, so the picture shows the dialog in its place over the page.
    save(&app, path);
    dialog->closeDialog();
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first, so that nothing started below works in the user's own home.
    test::isolateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt picks its platform plugin when the application object is built, so this has to be set
        // before that. A value already in the environment wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    installThemeStyle();
    registerEuclidFont();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QDir().mkpath(out);

    // Two themes and two sizes give four rounds of four pictures each, 16 files in all.
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(400, 400), QSize(1920, 1080)}) {
            // For example "/tmp/repeat_dark_400x400"; each picture adds its own ending.
            const QString stem = QStringLiteral("%1/repeat_%2_%3x%4")
                                     .arg(out, dark ? "dark" : "light")
                                     .arg(size.width())
                                     .arg(size.height());
            // A new platform, registry and window for each round, so no state carries over from
            // the one before.
            test::TestPlatform platform;
            Registry registry(platform.platform());
            // Set before the window is built, so it starts in the right theme.
            registry.read(themeProvider)->setValue(dark ? ThemeMode::dark : ThemeMode::light);
            QuillonApp app(registry,
                           getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
            app.resize(size);
            app.show();
            test::waitUntil([&] { return registry.read(programSettingsProvider)->isLoaded(); });
            settle();

            // Taken before any link is set up, which gives the dialog's look while disconnected.
            shootDialog(app, registry, stem + "_dialog_offline.png", [](RepeatDialog*) {});

            test::TcpPeer peer;
            auto link = std::make_shared<ConnectionSettings>();
            link->connType = ConnectionType::tcp;
            link->ipAddr = QStringLiteral("127.0.0.1");
            link->ipPort = peer.port();
            DeviceConnector* connector = registry.read(connectionProvider);
            QCoro::waitFor(connector->setConnectionSettings(link, false));
            QCoro::waitFor(connector->connect());
            // 5 ms is below the shortest interval the dialog takes (the widget tests have 9
            // refused and 10 accepted), so trying to start brings up the message under the field.
            shootDialog(app, registry, stem + "_dialog_refused.png", [](RepeatDialog* d) {
                d->intervalField()->setText(QStringLiteral("5"));
                d->tryStart();
            });

            // An empty or comment-only line: nothing to send.
            shootDialog(app, registry, stem + "_dialog_nothing.png", [](RepeatDialog*) {},
                        {QString()});

            // Zero times means no limit, so the sending runs until it is stopped below.
            registry.read(repeatProvider)->start({"ver", "rd 1"}, 250, 0);
            registry.read(captureProvider)->startRecording();
            // Waits for three sends, so the picture shows the progress under way.
            test::waitUntil([&] { return registry.read(repeatProvider)->sender().sentCount() >= 3; });
            settle();
            save(&app, stem + "_running.png");
            // The repeating is stopped before the link is closed, because a link that ends during
            // a repeat ends it with a message.
            registry.read(repeatProvider)->stop();
            registry.read(captureProvider)->stopRecording();
            QCoro::waitFor(connector->disconnect());
            settle();
        }
    }
    return 0;
}
