#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "provider/capture_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimer>

#include <memory>

namespace quillon {

// Holder of captureProvider: records the traffic to a file while asked to.
// Each recording is a new file in the application folder's "captures"
// folder, named by the date and time it began: received lines and sent
// commands as the export writes them (".txt"), or with terminal emulation
// on, the received bytes as they came (".log"); a change of that setting
// goes on in a new file of the other kind. New traffic is handed to a
// CaptureWriter every 100 ms, and at once before the response window is
// cleared, when the link changes state and when recording stops; the writer
// writes on its own thread. A failed write ends the recording with a
// message naming the file; receiving is not affected. Notifies when
// recording starts or stops. Event loop thread.
class CommSettingsNotifier;
class ResponseDataNotifier;
class SnackBarStateNotifier;
class ViewSettingsNotifier;

class CaptureNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr int kHandOverMs = 100;

    explicit CaptureNotifier(Registry& registry);
    ~CaptureNotifier() override;

    bool isRecording() const { return _writer != nullptr; }
    // The file written now, and its size so far; empty and 0 when not recording.
    QString currentPath() const;
    qint64 currentFileBytes() const;

    // Starts a new file; false when already recording.
    bool startRecording();
    void stopRecording();

    // Where a file goes past this size; for tests of the continuation.
    void setFileLimit(qint64 bytes) { _fileLimit = bytes; }

    // "2024-03-05_09-07-02_capture.txt" (".log" for raw bytes).
    static QString captureFileName(const QDateTime& start, bool raw);
    // The message shown when writing `path` fails for `reason`.
    static QString failureMessage(const QString& path, const QString& reason);

private:
    void openWriter();
    void closeWriter();
    void handOver();
    void onTerminalModeChanged();
    void onWriteFailed(const QString& path, const QString& reason);

    Registry& _registry;
    ResponseDataNotifier* _data;
    CommSettingsNotifier* _comm;
    ViewSettingsNotifier* _view;
    SnackBarStateNotifier* _messages;
    std::unique_ptr<CaptureWriter> _writer;
    QTimer _handOverTimer;
    qint64 _fileLimit = CaptureWriter::kDefaultFileLimit;
    bool _raw = false;
    QByteArray _rawPending;
    qsizetype _captured = 0;  // lines of the collection already handed over
    quint64 _generation = 0;  // the collection's generation they belong to
};

extern const Entry<CaptureNotifier> captureProvider;

}  // namespace quillon
