#pragma once

#include "core/app_directory.h"
#include "core/registry.h"
#include "support/test_env.h"
#include "widgets/orvanta_app.h"

#include <QWidget>

#include <memory>

namespace quillon::test {

// A registry on the test platform and, on demand, a shown frame around an
// empty home page, as the program builds them.
struct UiFixture {
    TestPlatform platform;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<OrvantaApp> frame;

    // Built but not shown yet, so a test can connect to it first.
    OrvantaApp& buildFrame() {
        frame = std::make_unique<OrvantaApp>(
            *registry, QStringLiteral("Quillon 2"), new QWidget,
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        frame->resize(800, 600);
        return *frame;
    }

    OrvantaApp& showFrame() {
        if (!frame) {
            buildFrame();
        }
        frame->show();
        frame->activateWindow();
        waitUntil([&] { return frame->isActiveWindow(); });
        return *frame;
    }

    ~UiFixture() {
        frame.reset();  // screens go before the holders they watch
        registry.reset();
    }
};

}  // namespace quillon::test
