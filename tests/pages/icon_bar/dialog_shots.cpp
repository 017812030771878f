// Renders each settings dialog over a frame on the offscreen platform, in the
// light and the dark theme, at 400 x 400 and 1920 x 1080, into PNG files for
// a person to look at. Usage: dialog_shots <output folder>
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "widgets/orvanta_app.h"
#include "widgets/scaffold_dialog.h"
#include "pages/icon_bar/comm_popup.h"
#include "pages/icon_bar/connection_popup.h"
#include "pages/icon_bar/view_popup.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using namespace quillon;

// Takes 24 pictures: two themes by two sizes by six dialog states. One frame and one registry
// serve the whole run, while a new popup and a new dialog are made for each picture, so nothing
// entered in one popup's fields is left over in the next.
int main(int argc, char** argv) {
    test::isolateHome();
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that. A value already in the environment wins, which lets the same program draw
    // on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QDir().mkpath(out);

    test::TestPlatform platform;
    Registry registry(platform.platform());
    auto* home = new QWidget;
    auto* layout = new QVBoxLayout(home);
    layout->addWidget(new QLabel(QStringLiteral("main page")), 0, Qt::AlignCenter);
    OrvantaApp frame(registry, QStringLiteral("Quillon 2"), home,
                     {QLocale(QLocale::English, QLocale::UnitedStates)},
                     getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
    frame.show();

    // Factories instead of widgets, because each entry is used four times and its dialog is
    // deleted after every picture. The name becomes the first part of the file name.
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> dialogs = {
        {"connection", [&] { return new ConnectionPopup(registry); }},
        {"connection_messages",
         [&] {
             auto* popup = new ConnectionPopup(registry);
             // The zero timer postpones the save until events are processed, by which time the
             // popup sits in its open dialog. With the popup as context object the call is dropped
             // if the popup is destroyed first.
             QTimer::singleShot(0, popup, [popup] { popup->_onSave(); });
             return popup;
         }},
        {"connection_ipv6",
         [&] {
             auto* popup = new ConnectionPopup(registry);
             popup->addressField()->setText(QStringLiteral("::1"));
             // QLineEdit::setText emits textChanged but not textEdited, so the signal is sent by
             // hand to make the popup react as it would to typing.
             emit popup->addressField()->textEdited(popup->addressField()->text());
             popup->portField()->setText(QStringLiteral("4001"));
             emit popup->portField()->textEdited(popup->portField()->text());
             return popup;
         }},
        {"connection_serial",
         [&] {
             auto* popup = new ConnectionPopup(registry);
             popup->serialChoice()->setChecked(true);
             return popup;
         }},
        {"comm", [&] { return new CommPopup(registry); }},
        {"view", [&] { return new ViewPopup(registry); }},
    };
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        registry.read(themeProvider)->setValue(mode);
        for (QSize size : {QSize(400, 400), QSize(1920, 1080)}) {
            frame.resize(size);
            for (const auto& [name, make] : dialogs) {
                auto* dialog = new ScaffoldDialog(home, make());
                dialog->open();
                // Let layouts and the theme's fade settle.
                test::spinFor(400);
                // For example, the folder /tmp with the first entry in the dark theme at the small
                // size gives /tmp/connection_dark_400x400.png.
                const QString file = QStringLiteral("%1/%2_%3_%4x%5.png")
                                         .arg(out, QString::fromLatin1(name),
                                              mode == ThemeMode::dark ? "dark" : "light")
                                         .arg(size.width())
                                         .arg(size.height());
                // Grabbing the frame draws its child widgets too, so the picture holds the page as
                // well as the dialog over it.
                frame.grab().save(file);

                std::printf("%s\n", qPrintable(file));
                dialog->closeDialog();
                delete dialog;
            }
        }
    }
    return 0;
}
