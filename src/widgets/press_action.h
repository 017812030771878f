#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace quillon {

// One answer of a dialog. The action also closes the dialog it belongs to
// (closeTopDialog), since an answer may choose to keep it open.
struct PressAction {
    std::function<void()> action;
    QString label;
    QIcon icon;
};

}  // namespace quillon
