// Renders the received-lines views with lines in them, in the light and the
// dark theme, at the smallest and at a full-screen size: the line view with
// time stamps, a selection and the filter, the same in hexadecimal with the
// line-ending marks, the chat view, and the terminal view showing box
// drawing, double-size lines, colours and attributes read as UTF-8. Run with HOME pointing at a
// scratch folder: the program's files are written there.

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
#include "provider/terminal_settings_notifier.h"
#include "provider/view_settings_notifier.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstdio>

namespace {

using namespace quillon;
using namespace quillon::shots;

// A reader's status screen as a full-screen program would draw it.
QByteArray terminalDemo() {
    // Clears the screen, moves the cursor to the top left and hides it, so that no cursor appears
    // in the picture.
    QByteArray out = "\x1b[2J\x1b[H\x1b[?25l";
    // A double-height line is sent twice, once marked as the upper half and once as the lower.
    // Both lines must carry the same text and colour for the halves to match.
    out += "\x1b#3\x1b[1;36m Reader status\x1b[0m\r\n\x1b#4\x1b[1;36m Reader status\x1b[0m\r\n";
    out += "\x1b#6 double width: ready\r\n";
    // Characters outside ASCII are written as their UTF-8 bytes. Each rule is ten cells long
    // because each column below is ten wide: " Antenna  " and " RSSI dBm " both count ten.
    out += "\xE2\x94\x8C" + QByteArray("\xE2\x94\x80").repeated(10) + "\xE2\x94\xAC" +
           QByteArray("\xE2\x94\x80").repeated(10) + "\xE2\x94\x90\r\n";
    out += "\xE2\x94\x82 Antenna  \xE2\x94\x82 RSSI dBm \xE2\x94\x82\r\n";
    out += "\xE2\x95\x9E" + QByteArray("\xE2\x95\x90").repeated(10) + "\xE2\x95\xAA" +
           QByteArray("\xE2\x95\x90").repeated(10) + "\xE2\x95\xA1\r\n";
    // Each row holds a colour code and a reading: green, yellow and red for ever weaker signals.
    const char* rows[][2] = {{"32", "-52"}, {"33", "-67"}, {"31", "-81"}};
    for (int i = 0; i < 3; ++i) {
        // The padding keeps the columns at ten cells: 1 + 1 + 8 around the number and 1 + 3 + 6
        // around the reading. A reading of another length would shift the right border.
        out += "\xE2\x94\x82 " + QByteArray::number(i + 1) + "        \xE2\x94\x82 \x1b[" +
               rows[i][0] + "m" + rows[i][1] + "\x1b[0m      \xE2\x94\x82\r\n";
    }
    out += "\xE2\x94\x94" + QByteArray("\xE2\x94\x80").repeated(10) + "\xE2\x94\xB4" +
           QByteArray("\xE2\x94\x80").repeated(10) + "\xE2\x94\x98\r\n";
    // Codes 30 to 37 are the normal text colours and 90 to 97 their bright versions, shown in
    // pairs.
    for (int i = 0; i < 8; ++i) {
        out += "\x1b[" + QByteArray::number(30 + i) + "mAa\x1b[" + QByteArray::number(90 + i) +
               "mAa\x1b[0m ";
    }
    out += "\r\n";
    // The same pairs as backgrounds, 40 to 47 and 100 to 107. The cells hold spaces so that only
    // the background shows.
    for (int i = 0; i < 8; ++i) {
        out += "\x1b[" + QByteArray::number(40 + i) + "m  \x1b[" + QByteArray::number(100 + i) +
               "m  \x1b[0m ";
    }
    out +=
        "\r\n\xE2\x96\x88\xE2\x96\x93\xE2\x96\x92\xE2\x96\x91 "
        "\xE2\x96\x81\xE2\x96\x82\xE2\x96\x83\xE2\x96\x84\xE2\x96\x85\xE2\x96\x86"
        "\xE2\x96\x87\xE2\x96\x88 \xE2\x95\xAD\xE2\x94\x80\xE2\x95\xAE "
        "\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x93 \xE2\x95\xB1\xE2\x95\xB2\r\n";
    // The first sequence switches to the line-drawing set, in which these letters appear as line
    // pieces and symbols. The closing one returns to ASCII; without it the text that follows would
    // be garbled.
    out += "\x1b(0lqqk opqrs `afg~ bcdehi yz{|}\x1b(B  DEC graphics\r\n";
    out +=
        "\x1b[1mbold\x1b[0m \x1b[4munder\x1b[0m \x1b[21mdouble\x1b[0m \x1b[7mreverse\x1b[0m "
        "\x1b[3mitalic\x1b[0m \x1b[9mstrike\x1b[0m \x1b[38:2::255:128:0mrgb\x1b[0m\r\n";
    // The literal is split before the "e" because a hexadecimal escape takes in every hex digit
    // after it, and \x9Fe would be read as one value.
    out +=
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x97\x8F \xE2\x89\xA4 \xE2\x89\xA5 mmm www "
        "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC";
    return out;
}

// Sends press, move and release directly to the target, so the real pointer is not involved.
// Points are in the target's own coordinates.
void drag(QWidget* target, QPoint from, QPoint to) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // The buttons argument tells what is held after the event, so it is empty on release.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Builds a new registry and application for each look, so settings changed for one look's pictures
// are set again for the next. Within a look the order matters: each picture builds on the state
// the one before it left.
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
            // Every ninth line ends with a tab, a control byte and a byte above 0x7F, so the
            // pictures also show how bytes other than plain text are drawn.
            lines += i % 9 == 0 ? QByteArray("\t\x01\xb5 ctl\r\n") : QByteArray("\r\n");
        }
        registry.read(responseDataProvider)->handleData(lines);
        // The condition never holds, so this simply waits out the given time. The same idiom is
        // used after each change below.
        waitUntil([] { return false; }, 600);
        auto* window = app.findChild<ResponseWindow*>();
        ResponseLineView* lineView = window ? window->lineView() : nullptr;
        auto* filter = app.findChild<ResponseFilter*>();
        // Without these two widgets none of the pictures can be made, so the run ends here rather
        // than counting a failure.
        if (!lineView || !filter) {
            std::printf("no line view\n");
            return 1;
        }
        const QString stem = stemOf(outDir, QString(), look);
        filter->field()->setText(QStringLiteral("rssi -4"));
        // QLineEdit sends textEdited only for input by the user, not for setText(), so the signal
        // has to be sent by hand.
        emit filter->field()->textEdited(filter->field()->text());  // as typing does
        waitUntil([] { return false; }, 400);
        QWidget* port = lineView->viewport();
        const int row = lineView->lineHeight();
        // Runs from the middle of the second row to the top edge of the fifth. With a line height
        // of 20 that is from y = 30 to y = 80, a selection over several lines.
        drag(port, QPoint(40, row + row / 2), QPoint(port->width() / 2, 4 * row));
        settle();
        failures += save(&app, stem + QStringLiteral("_lines.png")) ? 0 : 1;

        filter->field()->clear();
        // clear() does not send textEdited either. Without this line the filter would not be told
        // that its text is gone.
        emit filter->field()->textEdited(QString());
        view->rxAsHex(true);
        view->showLineEndings(true);
        waitUntil([] { return false; }, 400);
        settle();
        failures += save(&app, stem + QStringLiteral("_lines_hex.png")) ? 0 : 1;

        // Hexadecimal goes off before the chat view comes on, so that the chat picture shows text.
        view->rxAsHex(false);
        view->chatStyle(true);
        waitUntil([] { return false; }, 400);
        settle();
        failures += save(&app, stem + QStringLiteral("_chat.png")) ? 0 : 1;

        view->chatStyle(false);
        registry.read(terminalSettingsProvider)->setEncoding(TerminalEncoding::utf8);
        registry.read(commSettingProvider)->terminalEmulation(true);
        waitUntil([] { return false; }, 400);
        // The demo is fed in only after the encoding and the emulation are set and have had time
        // to take effect, since its bytes are escape sequences and UTF-8 meant for the terminal.
        registry.read(responseDataProvider)->handleData(terminalDemo());
        waitUntil([] { return false; }, 600);
        settle();
        failures += save(&app, stem + QStringLiteral("_terminal.png")) ? 0 : 1;
    }
    // Any number of failed pictures becomes the exit code 1, so a large count cannot wrap round to
    // 0.
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return quillon::shots::shotsMain(argc, argv, "line_scenes", run);
}
