#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QObject>
#include <QPointer>

namespace quillon {

// Holder of focusNodeProvider: the command editor's focus target, which the
// main page gives the focus. GUI thread.
class FocusNotifier : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;

    QObject* focusNode() const { return _focusNode; }
    void setFocusNode(QObject* node) {
        _focusNode = node;
        notifyListeners();
    }

private:
    QPointer<QObject> _focusNode;
};

extern const Entry<FocusNotifier> focusNodeProvider;

}  // namespace quillon
