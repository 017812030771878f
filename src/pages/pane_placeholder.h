#pragma once

#include <QWidget>

namespace quillon {

// An empty stand-in for a band or pane whose own widget is built elsewhere;
// it takes whatever room the page gives it. Event loop thread.
class PanePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit PanePlaceholder(const QString& name, QWidget* parent = nullptr);
};

}  // namespace quillon
