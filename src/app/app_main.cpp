#include "app/app_main.h"

#include <QApplication>
#include <QMainWindow>

namespace quillon {

int runApp(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillon 2"));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}

}  // namespace quillon
