// Renders the main page with the tag panel open over a few tags, in the light
// and the dark theme, at 400 x 400 and 1400 x 900, into PNG files for a person
// to look at. Usage: tag_panel_shots <output folder>
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "pages/main_page.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "support/test_env.h"
#include "widgets/orvanta_app.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdio>

using namespace quillon;

int main(int argc, char** argv) {
    test::isolateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QDir().mkpath(out);

    test::TestPlatform platform;
    Registry registry(platform.platform());
    registry.read(commSettingProvider)->rxLineEnding(LineEnding::lf);
    registry.read(connectionProvider);
    registry.read(tagSettingsProvider)->setPanelVisible(true);
    auto* page = new MainPage(registry);
    OrvantaApp frame(registry, QStringLiteral("Quillon 2"), page,
                     {QLocale(QLocale::English, QLocale::UnitedStates)},
                     getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
    frame.show();
    auto* data = registry.read(responseDataProvider);
    for (int round = 0; round < 12; ++round) {
        QByteArray chunk;
        for (int k = 0; k <= round % 5 + 2; ++k) {
            chunk += "EPC:E280116060000200000000" + QByteArray::number(k + 10) + " ANT:1 RSSI:-5" +
                     QByteArray::number(k) + '\n';
        }
        data->handleData(chunk);
        test::spinFor(120);
    }

    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        registry.read(themeProvider)->setValue(mode);
        for (QSize size : {QSize(400, 400), QSize(1400, 900)}) {
            frame.resize(size);
            test::spinFor(600);  // layouts, the theme's fade and a refresh of the panel
            const QString file = QStringLiteral("%1/tag_panel_%2_%3x%4.png")
                                     .arg(out, mode == ThemeMode::dark ? "dark" : "light")
                                     .arg(size.width())
                                     .arg(size.height());
            frame.grab().save(file);
            std::printf("%s\n", qPrintable(file));
        }
    }
    // A pattern that does not compile, in the small window.
    if (auto* field = page->findChild<QLineEdit*>(QStringLiteral("tagPattern"))) {
        field->setText(QStringLiteral("EPC=(\\w+"));
        emit field->textEdited(field->text());
        frame.resize(400, 400);
        test::spinFor(600);
        const QString file = out + QStringLiteral("/tag_panel_dark_400x400_error.png");
        frame.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
