#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QString>

namespace quillon {

enum class MessageKind { error, info };

// Where transient messages are shown: the bar at the bottom of the window.
class MessageHost {
public:
    virtual ~MessageHost() = default;
    virtual void showMessage(const QString& text, MessageKind kind) = 0;
};

// Identifies the message host; the frame attaches its host to it when built.
struct MessengerKey {
    MessageHost* host = nullptr;
};

// Holder of snackBarProvider. Raises transient messages from anywhere; before
// the frame has attached its host they are dropped without a word.
class SnackBarStateNotifier : public ValueNotifier<MessengerKey> {
    Q_OBJECT
public:
    SnackBarStateNotifier() = default;

    void showError(const QString& text) { show(text, MessageKind::error); }
    void showInfo(const QString& text) { show(text, MessageKind::info); }

private:
    void show(const QString& text, MessageKind kind) {
        if (MessageHost* host = value()->host) {
            host->showMessage(text, kind);
        }
    }
};

extern const Entry<SnackBarStateNotifier> snackBarProvider;

}  // namespace quillon
