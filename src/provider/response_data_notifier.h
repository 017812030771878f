#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/resp_collection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTimer>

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
    const QByteArray& pendingText() const { return _pending; }

private:
    void _responseHandler(QByteArrayView text);

    Registry& _registry;
    RespCollection _fullCollection;
    QByteArray _pending;
    QTimer* _rxTimeoutTimer = nullptr;
};

extern const Entry<ResponseDataNotifier> responseDataProvider;

}  // namespace quillon
