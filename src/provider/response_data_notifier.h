#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/resp_collection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTimer>

#include <utility>
#include <vector>

namespace quillon {

// Holder of responseDataProvider: all received data. Assembles received chunks
// into lines (or hands them to the terminal model), keeps the response
// collection, the filter and its options. Event loop thread.
class ResponseDataNotifier : public Notifier {
    Q_OBJECT
public:
    explicit ResponseDataNotifier(Registry& registry);
    ~ResponseDataNotifier() override;

    // The receive entry point: one call per chunk, in arrival order.
    void handleData(QByteArrayView chunk);

    RespCollection& fullCollection() { return _fullCollection; }
    const RespCollection& fullCollection() const { return _fullCollection; }

    // Received bytes not yet part of a finished line.
    QByteArrayView pendingText() const { return _pending.view(); }
    // True while a time-out line is waiting for the receive time-out.
    bool isRxTimeoutPending() const { return _rxTimeoutTimer->isActive(); }

private:
    void _responseHandler(QByteArrayView text);
    void _onRxTimeout();

    Registry& _registry;
    RespCollection _fullCollection;
    LineBuffer _pending;
    LineBuffer _spare;  // the joined bytes while their lines are recorded
    QTimer* _rxTimeoutTimer = nullptr;
    // The separator _pending was last searched for; none when it holds bytes
    // collected by time-out, which have never been searched.
    LineEnding _searchedFor = LineEnding::none;
    std::vector<std::pair<qsizetype, qsizetype>> _cuts;  // reused: start, length of finished lines
};

extern const Entry<ResponseDataNotifier> responseDataProvider;

}  // namespace quillon
