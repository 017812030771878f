#pragma once

#include "core/snack_bar_state_notifier.h"

#include <QStringList>

#include <vector>

namespace quillon::test {

// A message host that keeps what it was asked to show instead of showing it.
class RecordingHost : public MessageHost {
public:
    void showMessage(const QString& text, MessageKind kind) override {
        texts.append(text);
        kinds.push_back(kind);
    }
    int count(const QString& text) const { return int(texts.count(text)); }

    QStringList texts;
    std::vector<MessageKind> kinds;
};

}  // namespace quillon::test
