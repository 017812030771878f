#pragma once

#include <QMainWindow>

namespace quillon {

// The program's one main window. Installing the content keeps the window's
// frame (position and size) as it was.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(QWidget* parent = nullptr);

    void setContent(QWidget* content);
};

}  // namespace quillon
