#pragma once

#include "support/accessibility_bus.h"
#include "support/accessible_tree.h"
#include "support/program_run.h"
#include "support/test_env.h"
#include "support/x_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace quillon::test {

// A private X display, a private accessibility bus and a temporary home for
// runs of the real program. What the window shows is read from the
// accessibility bus, as a screen reader reads it.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& why :
             {XDisplay::unavailableReason(), AccessibilityBus::unavailableReason()}) {
            if (!why.isEmpty()) {
                GTEST_SKIP() << why.toStdString();
            }
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_TRUE(a11y.start()) << a11y.error().toStdString();
        reader = std::make_unique<AccessibleClient>(a11y.accessibilityAddress());
        ASSERT_TRUE(reader->isConnected());
    }

    // A new run of the program over the same home, with `arguments` on its
    // command line; started and shown.
    ProgramRun& launch(const QStringList& arguments = {}) {
        run = std::make_unique<ProgramRun>(QStringLiteral(QUILLON_PROGRAM),
                                           QStringLiteral(QUILLON_X_CLOSE), display.name(),
                                           home.path());
        run->setArguments(arguments);
        run->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), a11y.sessionAddress());
        app = {};
        started = run->start();
        EXPECT_TRUE(started) << run->error().toStdString();
        return *run;
    }

    // The running program's accessible application; waits for it to appear.
    AccessibleRef application(int timeoutMs = 30000) {
        if (app.isNull() && run) {
            waitUntil(
                [&] {
                    app = reader->application(run->processId());
                    return !app.isNull();
                },
                timeoutMs);
        }
        return app;
    }
    // The first widget with this role name and accessible name, once there.
    AccessibleRef widget(const QString& role, const QString& name, int timeoutMs = 15000) {
        AccessibleRef found;
        waitUntil(
            [&] {
                found = reader->find(application(), role, name);
                return !found.isNull();
            },
            timeoutMs);
        return found;
    }
    // A real mouse click in the middle of that widget, once it is on screen
    // and enabled.
    bool clickOn(const QString& role, const QString& name, int timeoutMs = 15000) {
        QRect rect;
        const bool ready = waitUntil(
            [&] {
                const AccessibleRef found = reader->find(application(), role, name);
                if (found.isNull() || !reader->isShowing(found) || !reader->isEnabled(found)) {
                    return false;
                }
                rect = reader->extents(found);
                return rect.isValid();
            },
            timeoutMs);
        return ready && run->clickOnScreen(rect.center());
    }
    // The lines the response window shows, top to bottom.
    QStringList receivedLines() {
        const AccessibleRef list =
            reader->find(application(), QStringLiteral("list"), QStringLiteral("Received lines"));
        return list.isNull() ? QStringList() : reader->childNames(list);
    }
    bool showing(const QString& role, const QString& name) {
        const AccessibleRef found = reader->find(application(), role, name);
        return !found.isNull() && reader->isShowing(found);
    }
    // The text the message bar shows, or empty.
    QString message() {
        const AccessibleRef found =
            reader->find(application(), QStringLiteral("filler"), QStringLiteral("Message"));
        if (found.isNull() || !reader->isShowing(found)) {
            return {};
        }
        const QStringList texts = reader->childNames(found);
        return texts.isEmpty() ? QString() : texts.constFirst();
    }
    // Waits for a message; every message seen meanwhile goes into `seen`.
    bool waitForMessage(const QString& text, int timeoutMs, QStringList* seen = nullptr) {
        return waitUntil(
            [&] {
                const QString now = message();
                if (seen && !now.isEmpty() && !seen->contains(now)) {
                    seen->append(now);
                }
                return now == text;
            },
            timeoutMs);
    }
    // The status bar's byte counters, e.g. "Rx: 5 byte / Tx: 4 byte".
    QString counters() {
        return label([](const QString& text) { return text.startsWith(QLatin1String("Rx: ")); });
    }
    // Types `text` into the command editor and sends the line with Enter.
    void typeIntoEditor(const QString& text) {
        ASSERT_TRUE(clickOn(QStringLiteral("text"), QStringLiteral("Command editor")));
        ASSERT_TRUE(run->type(text));
        ASSERT_TRUE(run->key(QStringLiteral("Return")));
    }

    // Exports the responses through the status bar's "Export" into the folder
    // the dialog opens on, again while the file lacks `last`; the last file's
    // content.
    QByteArray exportUntil(const QByteArray& last) {
        QByteArray exported;
        const QDir folder(appDir());
        for (int attempt = 0; attempt < 5 && !exported.contains(last); ++attempt) {
            // A click the busy window lets pass is made again; a second click
            // while the dialog is up goes to a blocked window.
            QString dialog;
            for (int click = 0; click < 4 && dialog.isEmpty(); ++click) {
                EXPECT_TRUE(clickOn(QStringLiteral("push button"), QStringLiteral("Export")));
                waitUntil(
                    [&] {
                        QString found;
                        if (run->xdo(
                                {"search", "--onlyvisible", "--name", "^Select save location$"},
                                &found)) {
                            dialog = found.section(QLatin1Char('\n'), 0, 0).trimmed();
                        }
                        return !dialog.isEmpty();
                    },
                    8000);
            }
            if (dialog.isEmpty()) {
                ADD_FAILURE() << "no folder dialog";
                return exported;
            }
            // The dialog takes the keyboard; Return chooses the folder it shows.
            const bool focused = waitUntil(
                [&] {
                    QString window;
                    run->xdo({"windowfocus", dialog});
                    return run->xdo({"getwindowfocus"}, &window) && window.trimmed() == dialog;
                },
                20000);
            if (!focused) {
                ADD_FAILURE() << "the folder dialog did not take the focus";
                return exported;
            }
            EXPECT_TRUE(run->xdo({"key", "--clearmodifiers", "Return"}));
            QString file;
            const bool written = waitUntil(
                [&] {
                    for (const QString& name : folder.entryList({"*_rx-data.txt"}, QDir::Files)) {
                        if (!_exports.contains(name)) {
                            file = name;
                        }
                    }
                    return !file.isEmpty();
                },
                60000);
            if (!written) {
                ADD_FAILURE() << "no export file in " << appDir().toStdString();
                return exported;
            }
            _exports.append(file);
            // Written in the background: wait until its size holds still.
            qint64 size = -1;
            waitUntil(
                [&] {
                    const qint64 now = QFileInfo(folder.filePath(file)).size();
                    const bool still = now > 0 && now == size;
                    size = now;
                    if (!still) {
                        spinFor(200);
                    }
                    return still;
                },
                60000);
            exported = readFile(folder.filePath(file));
        }
        return exported;
    }

    // Every streamed "line <n>" for n = 1..count is in the export once, in order.
    static void expectNumberedLines(const QByteArray& exported, qint64 count) {
        qint64 expected = 1;
        static const QRegularExpression number(QStringLiteral("^Response: .*line (\\d+)$"));
        for (const QByteArray& entry : exported.split('\n')) {
            const QRegularExpressionMatch match = number.match(QString::fromLatin1(entry));
            if (!match.hasMatch()) {
                continue;
            }
            ASSERT_EQ(match.captured(1).toLongLong(), expected) << "out of order or missing";
            ++expected;
        }
        EXPECT_EQ(expected, count + 1) << "lines in the export: " << expected - 1;
    }

    // The text of the first label whose text `match` accepts, or empty.
    QString label(const std::function<bool(const QString&)>& match) {
        QString text;
        reader->find(application(), [&](const QString& role, const QString& name) {
            if (role == QLatin1String("label") && match(name)) {
                text = name;
                return true;
            }
            return false;
        });
        return text;
    }

    // Presses the close button and waits for the program to end on its own.
    void closeAndWait() {
        ASSERT_TRUE(run->requestClose());
        ASSERT_TRUE(run->waitForExit(30000)) << "the program did not end after closing\n"
                                             << run->output().toStdString();
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << run->output().toStdString();
        EXPECT_EQ(run->exitCode(), 0) << run->output().toStdString();
    }

    QString appDir() const { return home.path() + "/Documents/quillon2/"; }
    QString commandDir() const { return appDir() + "commands/"; }

    // Settings that point the program at a TCP peer on loopback, with CR line
    // endings and a short receive time-out.
    void seedTcpLink(quint16 port, bool autoReconnect = false, bool terminal = false) {
        writeFile(appDir() + "connection_settings.json",
                  QStringLiteral(R"({"connType":0,"ipAddr":"127.0.0.1","ipPort":%1,)"
                                 R"("serialPort":null,"baudrate":115200})")
                      .arg(port)
                      .toUtf8());
        writeFile(appDir() + "comm_settings.json",
                  QStringLiteral(R"({"auto_reconnect":%1,"tx_line_ending":2,"rx_line_ending":2,)"
                                 R"("rx_timeout":50,"ctrl_chars":false,"recon_timeout":10,)"
                                 R"("term_emu":%2})")
                      .arg(autoReconnect ? "true" : "false", terminal ? "true" : "false")
                      .toUtf8());
    }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The JSON at `path`, or nothing while it is missing or half there.
    static std::optional<nlohmann::json> readJson(const QString& path) {
        const QByteArray bytes = readFile(path);
        auto json = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        if (bytes.isEmpty() || json.is_discarded()) {
            return std::nullopt;
        }
        return json;
    }

    QTemporaryDir home;
    XDisplay display;
    AccessibilityBus a11y;
    std::unique_ptr<AccessibleClient> reader;
    AccessibleRef app;
    std::unique_ptr<ProgramRun> run;
    bool started = false;

private:
    QStringList _exports;
};

}  // namespace quillon::test
