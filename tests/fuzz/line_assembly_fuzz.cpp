// Line assembly: received chunks, receive line endings that change between
// them and receive time-outs. Whatever arrives, the finished lines with
// their separators, followed by the pending text, are exactly the bytes
// received, and the receive counter counts the finished ones.
// Input: a sequence of steps, each a control byte (line ending in bits 0-1,
// a time-out first when bit 2 is set, chunk length in bits 3-7) and the chunk.
#include "core/platform.h"
#include "core/registry.h"
#include "fuzz_check.h"
#include "model/line_ending.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using namespace quillon;

namespace {

// The settings files go into a folder of their own, never the user's.
class TemporaryDocuments : public DocumentsFolder {
public:
    QString path() const override { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

std::shared_ptr<TemporaryDocuments> documents;

void runTimeOut(ResponseDataNotifier* responses) {
    // The time-out is 0 ms: its timer fires on the next turn of the loop.
    for (int turn = 0; turn < 1000 && responses->isRxTimeoutPending(); ++turn) {
        QCoreApplication::processEvents();
    }
    FUZZ_CHECK(!responses->isRxTimeoutPending());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    documents = std::make_shared<TemporaryDocuments>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform platform;
    platform.documents = documents;
    Registry registry(platform);
    auto* settings = registry.read(commSettingProvider);
    settings->rxTimeout(0);
    auto* responses = registry.read(responseDataProvider);
    auto* connector = registry.read(connectionProvider);

    QByteArray received;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::size_t length = std::min<std::size_t>(control >> 3, size - at);
        if (control & 4) {
            runTimeOut(responses);
        }
        settings->rxLineEnding(*lineEndingFromIndex(control & 3));
        const QByteArrayView chunk(reinterpret_cast<const char*>(data + at), qsizetype(length));
        responses->handleData(chunk);
        received += chunk;
        at += length;
    }
    if (size > 0 && (data[0] & 4)) {
        runTimeOut(responses);
    }

    const RespCollection& lines = responses->fullCollection();
    QByteArray rebuilt;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(!lines.isCommandAt(i));
        rebuilt += lines.bytesAt(i);
        rebuilt += asInt(lines.lineEndingAt(i));
    }
    FUZZ_CHECK(connector->rxCount() == rebuilt.size());
    rebuilt += responses->pendingText();
    FUZZ_CHECK(rebuilt == received);
    return 0;
}
