#pragma once

#include "core/app_directory.h"
#include "core/registry.h"
#include "widgets/orvanta_app.h"
#include "pages/main_page.h"
#include "provider/program_settings_notifier.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace quillon::test {

// The main page inside the application frame, as the program builds it, on
// the test platform with a temporary documents folder.
struct PageFixture {
    TestPlatform platform;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<OrvantaApp> frame;
    MainPage* page = nullptr;

    MainPage& build(QSize size = QSize(1000, 700)) {
        page = new MainPage(*registry);
        frame = std::make_unique<OrvantaApp>(
            *registry, QStringLiteral("Quillon 2"), page,
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        frame->resize(size);
        return *page;
    }

    // Shown, active, and with the program settings read (which renews the
    // split's key once).
    MainPage& show(QSize size = QSize(1000, 700)) {
        if (!page) {
            build(size);
        }
        frame->show();
        frame->activateWindow();
        waitUntil([&] { return frame->isActiveWindow(); });
        waitUntil([&] { return registry->read(programSettingsProvider)->isLoaded(); });
        waitUntil([&] { return laidOut(); });
        return *page;
    }

    void resize(QSize size) {
        frame->resize(size);
        waitUntil([&] { return page->size() == size && laidOut(); });
    }

    // The page's bands fill it exactly (its layout has run for this size).
    bool laidOut() const {
        QWidget* status = page->findChild<QWidget*>(QStringLiteral("statusBar"));
        return status && status->geometry().bottom() == page->height() - 1;
    }

    QString programSettingsPath() const {
        return platform.documents->appDir() + QStringLiteral("program_settings.json");
    }

    void writeFile(const QString& name, const QByteArray& content) const {
        QDir().mkpath(platform.documents->appDir());
        QFile file(platform.documents->appDir() + name);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }

    // The windowSplit stored in "program_settings.json", empty when unreadable.
    QList<double> storedWindowSplit() const {
        QFile file(programSettingsPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QList<double> result;
        for (const auto& v : QJsonDocument::fromJson(file.readAll())["windowSplit"].toArray()) {
            result.append(v.toDouble());
        }
        return result;
    }

    ~PageFixture() {
        frame.reset();  // screens go before the holders they watch
        registry.reset();
    }
};

}  // namespace quillon::test
