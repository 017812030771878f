#pragma once

#include <QWidget>

namespace quillon {

// The empty home page the frame shows until the main page takes its place.
class HomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholder(QWidget* parent = nullptr);
};

}  // namespace quillon
