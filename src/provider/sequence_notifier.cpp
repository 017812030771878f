/*
 * Ties a sequence runner to the device link and to the user interface. The runner's commands go
 * out through the connector, received chunks and the loss of the link are fed back into it, and
 * its signals become listener notifications and messages. start() checks and parses the lines,
 * then either begins at once or connects first in a detached task; onFinished() reports how the
 * run ended.
 */
#include "provider/sequence_notifier.h"

#include "core/detached_task.h"
#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/device_connector.h"
#include "provider/repeat_notifier.h"
#include "provider/response_data_notifier.h"

#include <QPointer>

namespace quillon {

const Entry<SequenceNotifier> sequenceProvider{"sequenceProvider", EntryKind::notifying,
                                               [](Registry& r) { return new SequenceNotifier(r); }};

SequenceNotifier::SequenceNotifier(Registry& registry) : _registry(registry) {
    DeviceConnector* connector = registry.read(connectionProvider);
    _runner = std::make_unique<SequenceRunner>(_clock, [this, connector](const QString& command) {
        // Started, not waited for: on a link that is up the bytes are written
        // at once; a failed write ends the link, which ends the run.
        startDetached(_registry, connector->sendCommand({command}), "Sending a sequence step");
    });
    connect(_runner.get(), &SequenceRunner::started, this, [this] { notifyListeners(); });
    connect(_runner.get(), &SequenceRunner::progressed, this, [this] { notifyListeners(); });
    connect(_runner.get(), &SequenceRunner::finished, this, &SequenceNotifier::onFinished);
    ResponseDataNotifier* response = registry.read(responseDataProvider);
    connect(response, &ResponseDataNotifier::chunkReceived, this,
            [this](QByteArrayView chunk) { _runner->received(chunk); });
    // Every state but connected counts as a lost link, so linkLost() can also be called while no
    // run is going, for instance during the connect that start() launched.
    connect(connector, &DeviceConnector::stateChanged, this, [this, connector] {
        if (connector->connectionState() != DeviceConnectionState::connected) {
            _runner->linkLost();
        }
    });
}

SequenceNotifier::~SequenceNotifier() = default;

// The checks come before any change to _file or _attempt, so a refused start leaves both as they
// were and only records and shows its reason.
SequenceNotifier::Start SequenceNotifier::start(const std::vector<SequenceLine>& lines,
                                                std::shared_ptr<CommandFile> file) {
    SnackBarStateNotifier* messages = _registry.read(snackBarProvider);
    auto refuse = [this, messages](Start why, const QString& text) {
        _refusal = text;
        messages->showError(text);
        return why;
    };
    if (isRunning()) {
        return refuse(Start::busy, QStringLiteral("A sequence is already running"));
    }
    // Checked again after the connect below, since repeating may begin while that is awaited.
    if (_registry.read(repeatProvider)->sender().isRunning()) {
        return refuse(Start::busy, QStringLiteral("Stop repeating before running a sequence"));
    }
    SequenceScript::Parse parse = SequenceScript::parse(lines);
    if (!parse.script) {
        const QString text = QStringLiteral("Sequence not started: line %1: %2")
                                 .arg(parse.errorLine)
                                 .arg(parse.error);
        appLogger(_registry)->error("{}", text.toStdString());
        return refuse(Start::badScript, text);
    }
    // Lines can parse without yielding a step, and begin() reads steps.front(), which needs at
    // least one.
    if (parse.script->steps.empty()) {
        return refuse(Start::nothingToRun,
                      QStringLiteral("Sequence not started: there are no commands or steps"));
    }
    _refusal.clear();
    _file = std::move(file);
    DeviceConnector* connector = _registry.read(connectionProvider);
    if (connector->connectionState() == DeviceConnectionState::connected) {
        begin(std::move(*parse.script));
        return Start::started;
    }
    // As Enter does: connect first; a failed connect has said why.
    const quint64 attempt = ++_attempt;
    // The lambda captures nothing: parameters are copied or moved into the coroutine frame and
    // outlive the closure, which is gone once start() returns. The QPointer turns null if the
    // notifier is destroyed during the connect.
    auto connectThenRun = [](QPointer<SequenceNotifier> self, DeviceConnector* connector,
                             SequenceScript script, quint64 attempt) -> QCoro::Task<> {
        co_await connector->connect();
        // self is tested first because the other conditions use it. A later connecting start() or
        // a stop() raises _attempt: if this run holds 1 and a second start makes it 2, this one
        // gives way and the second may begin.
        if (self && attempt == self->_attempt && !self->isRunning() &&
            connector->connectionState() == DeviceConnectionState::connected &&
            !self->_registry.read(repeatProvider)->sender().isRunning()) {
            self->begin(std::move(script));
        }
    };
    startDetached(_registry,
                  connectThenRun(QPointer<SequenceNotifier>(this), connector,
                                 std::move(*parse.script), attempt),
                  "Connecting for a sequence");
    return Start::connecting;
}

// Logs before the move, which hands the steps over to the runner.
void SequenceNotifier::begin(SequenceScript script) {
    appLogger(_registry)->info("Sequence started: {} steps from line {}", script.steps.size(),
                               script.steps.front().lineNo);
    _runner->start(std::move(script));
}

void SequenceNotifier::stop() {
    ++_attempt;  // a run still waiting for its connect does not start
    _runner->stop();
}

void SequenceNotifier::onFinished(const SequenceResult& result) {
    const QString text = result.message();
    SnackBarStateNotifier* messages = _registry.read(snackBarProvider);
    // A run that was stopped did not pass, yet it is reported as information; the remaining
    // outcomes are logged and shown as errors.
    if (result.passed() || result.outcome == SequenceResult::Outcome::stopped) {
        appLogger(_registry)->info("{}", text.toStdString());
        messages->showInfo(text);
    } else {
        appLogger(_registry)->error("{}", text.toStdString());
        messages->showError(text);
    }
    emit finished(result);
    notifyListeners();
}

}  // namespace quillon
