// Renders the main page with the tag panel open over a few tags, in the light
// and the dark theme, at 400 x 400 and 1400 x 900, into PNG files for a person
// to look at: first by the default pattern, then by a pattern whose named
// groups are fields (rssi, ant) with the plot split by antenna. Usage:
// tag_panel_shots <output folder>
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "pages/main_page.h"
#include "pages/response_pane/tag_panel.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/tag_plot_settings_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "support/test_env.h"
#include "widgets/orvanta_app.h"
#include "widgets/theme.h"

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

    const auto shoot = [&](const QString& scene) {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            registry.read(themeProvider)->setValue(mode);
            for (QSize size : {QSize(400, 400), QSize(1400, 900)}) {
                frame.resize(size);
                test::spinFor(600);  // layouts, the theme's fade and a refresh of the panel
                const QString file =
                    QStringLiteral("%1/tag_panel%2_%3_%4x%5.png")
                        .arg(out, scene, mode == ThemeMode::dark ? "dark" : "light")
                        .arg(size.width())
                        .arg(size.height());
                frame.grab().save(file);
                std::printf("%s\n", qPrintable(file));
            }
        }
    };
    shoot(QString());

    // Fields, and the plot split by antenna: four antennas, the tags moving
    // between them over a few seconds.
    auto* field = page->findChild<QLineEdit*>(QStringLiteral("tagPattern"));
    if (!field) {
        std::printf("no pattern field\n");
        return 1;
    }
    const QString fields =
        QStringLiteral("(?<tag>[0-9A-F]{24}).*?ANT:(?<ant>\\d+).*?RSSI:(?<rssi>-?\\d+)");
    field->setText(fields);
    emit field->textEdited(fields);
    registry.read(tagPlotSettingsProvider)->setSplitField(QStringLiteral("ant"));
    registry.read(tagSettingsProvider)->setPanelFraction(0.75);  // room for the plot when small
    for (int round = 0; round < 24; ++round) {
        QByteArray chunk;
        for (int k = 0; k < 6; ++k) {
            const int ant = (k + round / 6) % 4 + 1;
            for (int n = 0; n <= (k * 7 + round) % (ant + 2); ++n) {
                chunk += "EPC:E280116060000200000000" + QByteArray::number(k + 10) +
                         " ANT:" + QByteArray::number(ant) + " RSSI:-" +
                         QByteArray::number(48 + (k * 5 + round * 3 + n) % 30) + '\n';
            }
        }
        data->handleData(chunk);
        test::spinFor(250);
    }
    shoot(QStringLiteral("_split"));
    // In a 400 x 400 window the response side leaves the panel one row: the
    // panel alone at that size, to see its plot split when small.
    for (const Theme* theme : {&lightTheme(), &darkTheme()}) {
        TagPanel panel(registry);
        setFrameTheme(&panel, *theme);
        panel.setPalette(themePalette(*theme));
        panel.setFont(themeFont(*theme));
        panel.setAutoFillBackground(true);
        panel.resize(400, 400);
        panel.show();
        test::spinFor(600);
        const QString file = QStringLiteral("%1/tag_panel_split_only_%2_400x400.png")
                                 .arg(out, theme->dark ? "dark" : "light");
        panel.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    }

    // A pattern that does not compile, in the small window.
    {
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
