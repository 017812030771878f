/*
 * Gives the main window its name, title and starting size, and installs its content.
 */
#include "app/host_window.h"

namespace quillon {

HostWindow::HostWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Quillon 2"));
    resize(1280, 720);
}

void HostWindow::setContent(QWidget* content) {
    // Taken first, because installing a central widget can change the window's geometry.
    const QRect frame = geometry();
    setCentralWidget(content);
    setGeometry(frame);
}

}  // namespace quillon
