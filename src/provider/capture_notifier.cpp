/*
 * Records traffic by collecting it on the event loop and passing what is new to a CaptureWriter in
 * handOver(). A non-null _writer is the recording state itself. Text recordings read the line
 * collection from _captured onward, while raw ones gather the received chunks in _rawPending.
 * openWriter() sets the starting point and closeWriter() hands over the rest before it destroys
 * the writer. handOver() has to run before the lines are cleared or the writer goes, or the tail
 * is lost.
 */
#include "provider/capture_notifier.h"

#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/view_settings_notifier.h"

#include <QFileInfo>

namespace quillon {

const Entry<CaptureNotifier> captureProvider{"captureProvider", EntryKind::notifying,
                                             [](Registry& r) { return new CaptureNotifier(r); }};

CaptureNotifier::CaptureNotifier(Registry& registry) : _registry(registry) {
    // Every holder used is read now, so that it outlives this one: the last
    // hand-over runs while the registry is torn down.
    _view = registry.read(viewSettingProvider);
    _comm = registry.read(commSettingProvider);
    _messages = registry.read(snackBarProvider);
    _handOverTimer.setInterval(kHandOverMs);
    connect(&_handOverTimer, &QTimer::timeout, this, &CaptureNotifier::handOver);
    _data = registry.read(responseDataProvider);
    ResponseDataNotifier* data = _data;
    // Lines not yet handed over are read from the collection, so they must be taken before it is
    // emptied.
    connect(data, &ResponseDataNotifier::aboutToClear, this, &CaptureNotifier::handOver);
    connect(data, &ResponseDataNotifier::terminalDataReceived, this, [this](QByteArrayView chunk) {
        // Chunks are kept just for a raw recording; otherwise nothing would empty the buffer. They
        // are copied because the view does not own its bytes.
        if (_writer && _raw) {
            _rawPending.append(chunk.data(), chunk.size());
        }
    });
    connect(registry.read(connectionProvider), &DeviceConnector::stateChanged, this,
            &CaptureNotifier::handOver);
    connect(_comm, &Notifier::changed, this, &CaptureNotifier::onTerminalModeChanged);
}

CaptureNotifier::~CaptureNotifier() {
    // Quitting: everything handed over is written before the writer ends.
    if (_writer) {
        handOver();
        _writer.reset();
    }
}

QString CaptureNotifier::captureFileName(const QDateTime& start, bool raw) {
    return start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           (raw ? QStringLiteral("_capture.log") : QStringLiteral("_capture.txt"));
}

QString CaptureNotifier::failureMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Recording stopped: could not write %1 (%2)").arg(path, reason);
}

QString CaptureNotifier::currentPath() const {
    return _writer ? _writer->currentPath() : QString();
}

qint64 CaptureNotifier::currentFileBytes() const {
    return _writer ? _writer->currentFileBytes() : 0;
}

bool CaptureNotifier::startRecording() {
    // True means that a writer was created, not that its file is open. The file is opened on the
    // writer's thread, and a failure arrives later through onWriteFailed().
    if (_writer) {
        return false;
    }
    openWriter();
    notifyListeners();
    return true;
}

void CaptureNotifier::stopRecording() {
    if (!_writer) {
        return;
    }
    closeWriter();
    notifyListeners();
}

void CaptureNotifier::openWriter() {
    // Fixed for the life of this writer, so pending data is still handled as the kind the file was
    // opened for after the setting has changed.
    _raw = _comm->settings().terminalEmulation;
    const QString folder = getApplicationDirectory(_registry, QStringLiteral("captures"));
    const QString first = folder + captureFileName(QDateTime::currentDateTime(), _raw);
    // A capture begun in the same second takes the next free number.
    QString path = first;
    // If "x_capture.txt" exists, "x_capture_2.txt" is tried next, up to 999. Should that be taken
    // as well, the writer's exclusive open fails and is reported.
    for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n) {
        path = CaptureWriter::continuationPath(first, n);
    }
    // Traffic from now on: what is already recorded is not captured again.
    const RespCollection& lines = _data->fullCollection();
    // With 500 lines already recorded, the first hand-over begins at index 500.
    _captured = lines.size();
    _generation = lines.generation();
    _rawPending.clear();
    _writer = std::make_unique<CaptureWriter>(path, _fileLimit);
    // The thread may fail before this line runs, but the report is queued to this event loop and
    // so cannot arrive before the connection exists.
    connect(_writer.get(), &CaptureWriter::failed, this, &CaptureNotifier::onWriteFailed);
    _handOverTimer.start();
    appLogger(_registry)->info("Recording to {}", path.toStdString());
}

void CaptureNotifier::closeWriter() {
    handOver();
    _handOverTimer.stop();
    const QString path = _writer->currentPath();
    _writer.reset();  // writes what was handed over, then ends its thread
    appLogger(_registry)->info("Recording to {} stopped", path.toStdString());
}

void CaptureNotifier::handOver() {
    if (!_writer) {
        return;
    }
    if (_raw) {
        if (!_rawPending.isEmpty()) {
            // The exchange leaves an empty buffer behind, so each byte is handed over once.
            _writer->appendBytes(std::exchange(_rawPending, QByteArray()));
        }
        return;
    }
    const RespCollection& lines = _data->fullCollection();
    // Without this reset, 20 new lines after a clear would be compared with, say, 500 handed over
    // earlier, and skipped.
    if (lines.generation() != _generation) {
        // Cleared since the last hand-over, which came right before the clear.
        _generation = lines.generation();
        _captured = 0;
    }
    const qsizetype count = lines.size();
    if (count > _captured) {
        // The range excludes count. The view settings travel with each batch, so a change applies
        // from the next hand-over on.
        _writer->appendLines(lines.snapshot(), _captured, count, _view->settings());
        _captured = count;
    }
}

void CaptureNotifier::onTerminalModeChanged() {
    // The signal also comes for other settings, which must not split the recording.
    if (_writer && _comm->settings().terminalEmulation != _raw) {
        // Closing comes first because it flushes under the old _raw; openWriter() then reads the
        // new value.
        closeWriter();
        openWriter();
        notifyListeners();
    }
}

void CaptureNotifier::onWriteFailed(const QString& path, const QString& reason) {
    appLogger(_registry)->error("Could not write the capture {}: {}", path.toStdString(),
                                reason.toStdString());
    if (_writer) {
        // No hand-over here, since a failed writer drops its jobs. The writer goes before
        // listeners are told, so they find isRecording() false.
        _handOverTimer.stop();
        _writer.reset();
        notifyListeners();
    }
    _messages->showError(failureMessage(path, reason));
}

}  // namespace quillon
