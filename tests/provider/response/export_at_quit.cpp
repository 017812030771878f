// Not a test by itself: a program that starts an export of many lines and
// quits its event loop while the export's worker is still writing, so the
// test beside it can check what the shutdown leaves behind.
// Usage: export_at_quit <file> <line count>
#include "core/detached_task.h"
#include "core/registry.h"
#include "provider/response_data_notifier.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
    using namespace quillon;
    test::isolateHome();
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const long lines = std::atol(argv[2]);
    test::TestPlatform platform;
    auto registry = std::make_unique<Registry>(platform.platform());
    auto* response = registry->read(responseDataProvider);
    for (long i = 0; i < lines; ++i) {
        response->fullCollection().addLine(u"a received line of some length", LineEnding::cr);
    }
    startDetached(*registry, response->exportToTxt(path, {}, false), "Exporting");
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int code = QCoreApplication::exec();
    // The holders go first, then the application, while the worker may still write.
    registry.reset();
    return code;
}
