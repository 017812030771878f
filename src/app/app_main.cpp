#include "app/app_main.h"

#include "app/command_line.h"
#include "app/headless_run.h"
#include "app/host_window.h"
#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/detached_task.h"
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "device/comm/serial_interface.h"
#include "model/line_store_home.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "widgets/qt_file_dialogs.h"
#include "widgets/qt_window_control.h"
#include "widgets/system_appearance.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

namespace quillon {

namespace {

// What the command line asks of the running program: the run-only link at
// once, so the first frame already shows it; the files and the connection
// once the window is up and the remembered tabs are back.
void applyCommandLine(Registry& registry, const CommandLine& line) {
    if (line.link) {
        startDetached(registry, registry.read(connectionProvider)->useForThisRun(*line.link),
                      "Using the link given on the command line");
    }
    if (line.files.isEmpty() && !line.connect) {
        return;
    }
    QTimer::singleShot(0, qApp, [&registry, line] {
        if (!line.files.isEmpty()) {
            // The remembered tabs first, so these come after them and stay selected.
            registry.read(programSettingsProvider)->loadProgramSettings();
            auto* commands = registry.read(commandProvider);
            for (const QString& path : line.files) {
                commands->openFile(path);
            }
        }
        if (line.connect) {
            startDetached(registry, registry.read(connectionProvider)->connect(),
                          "Connecting as asked on the command line");
        }
    });
}

}  // namespace

int runApp(int argc, char** argv) {
    // Read before the application object exists: help, version and mistakes
    // are answered without a display and before any window opens.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLineOutcome commandLine = parseCommandLine(arguments, QDir::currentPath());
    if (!commandLine.run) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
        return commandLine.exitCode;
    }

    if (commandLine.run->runFile) {
        return runHeadless(argc, argv, *commandLine.run);
    }

    SerialInterface::quietLibrary();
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

    // Under a file-size limit a write past it fails with an error the writer
    // handles (the line store moves to memory) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The line store: a folder of this program's own in the cache folder;
    // those of programs no longer running are removed first.
    const LineStoreHomeOpened lineStore =
        openLineStoreHome(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));

    // 3. The registry around the root view.
    Registry registry(platform);
    window->setContent(new QuillonApp(registry, logFolder));
    if (lineStore.folder.isEmpty()) {
        appLogger(registry)->warn("Received lines are held in memory: no line store ({})",
                                  lineStore.error.toStdString());
    } else if (lineStore.removedStale > 0) {
        appLogger(registry)->info("Removed {} line stores left by programs no longer running",
                                  lineStore.removedStale);
    }
    applyCommandLine(registry, *commandLine.run);
    window->show();
    const int rc = app.exec();
    if (const qsizetype inMemory =
            registry.read(responseDataProvider)->fullCollection().linesHeldInMemory();
        inMemory > 0) {
        appLogger(registry)->info("{} received lines were held in memory, not on disk", inMemory);
    }
    // The screens go before the holders they watch.
    window.reset();
    closeLineStoreHome();
    return rc;
}

}  // namespace quillon
