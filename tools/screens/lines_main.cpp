// Renders the received-lines views with lines in them, in the light and the
// dark theme, at the smallest and at a full-screen size: the line view with
// time stamps, a selection and the filter, the same in hexadecimal with the
// line-ending marks, and the chat view. Run with HOME pointing at a scratch
// folder: the program's files are written there.

#include "shot_support.h"

#include "app/quillon_app.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "model/line_ending.h"
#include "pages/response_pane/response_filter.h"
#include "pages/response_pane/response_line_view.h"
#include "pages/response_pane/response_window.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/view_settings_notifier.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstdio>

namespace {

using namespace quillon;
using namespace quillon::shots;

void drag(QWidget* target, QPoint from, QPoint to) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

int run(const QString& outDir) {
    QDir().mkpath(outDir);
    int failures = 0;
    for (const Look& look : looks()) {
        Platform platform = shotPlatform();
        Registry registry(platform);
        registry.read(themeProvider)->setValue(look.mode);
        registry.read(commSettingProvider)->rxLineEnding(LineEnding::crlf);
        registry.read(connectionProvider);
        ViewSettingsNotifier* view = registry.read(viewSettingProvider);
        view->tsFormat(TimestampFormat::hhmmssSSS);
        QuillonApp app(registry,
                       getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        showAt(app, look);
        QByteArray lines;
        for (int i = 1; i <= 80; ++i) {
            lines += QStringLiteral("tag %1 rssi -%2 ant 1")
                         .arg(i, 8, 10, QLatin1Char('0'))
                         .arg(40 + i % 30)
                         .toLatin1();
            lines += i % 9 == 0 ? QByteArray("\t\x01\xb5 ctl\r\n") : QByteArray("\r\n");
        }
        registry.read(responseDataProvider)->handleData(lines);
        waitUntil([] { return false; }, 600);
        auto* window = app.findChild<ResponseWindow*>();
        ResponseLineView* lineView = window ? window->lineView() : nullptr;
        auto* filter = app.findChild<ResponseFilter*>();
        if (!lineView || !filter) {
            std::printf("no line view\n");
            return 1;
        }
        const QString stem = stemOf(outDir, QString(), look);
        filter->field()->setText(QStringLiteral("rssi -4"));
        emit filter->field()->textEdited(filter->field()->text());  // as typing does
        waitUntil([] { return false; }, 400);
        QWidget* port = lineView->viewport();
        const int row = lineView->lineHeight();
        drag(port, QPoint(40, row + row / 2), QPoint(port->width() / 2, 4 * row));
        settle();
        failures += save(&app, stem + QStringLiteral("_lines.png")) ? 0 : 1;

        filter->field()->clear();
        emit filter->field()->textEdited(QString());
        view->rxAsHex(true);
        view->showLineEndings(true);
        waitUntil([] { return false; }, 400);
        settle();
        failures += save(&app, stem + QStringLiteral("_lines_hex.png")) ? 0 : 1;

        view->rxAsHex(false);
        view->chatStyle(true);
        waitUntil([] { return false; }, 400);
        settle();
        failures += save(&app, stem + QStringLiteral("_chat.png")) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return quillon::shots::shotsMain(argc, argv, "line_scenes", run);
}
