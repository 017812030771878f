/*
 * Sends a list of commands again and again through the device connector and keeps the interval and
 * count last used in a JSON file. A RepeatSender decides when a send is due; this holder gives it
 * one callback that tells whether the link is busy and one that sends, and passes its signals on
 * as notifications. start() checks the request, stores changed values and only then hands over to
 * the sender. _inFlight joins the two callbacks: sendOnce() raises it and linkBusy() reads it.
 */
#include "provider/repeat_notifier.h"

#include "core/app_directory.h"
#include "core/detached_task.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/device_connector.h"
#include "provider/sequence_notifier.h"
#include "provider/settings_file_save.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace quillon {

const Entry<RepeatNotifier> repeatProvider{"repeatProvider", EntryKind::notifying,
                                           [](Registry& r) { return new RepeatNotifier(r); }};

RepeatNotifier::RepeatNotifier(Registry& registry) : _registry(registry) {
    // Read now so that it outlives this holder.
    SnackBarStateNotifier* messages = registry.read(snackBarProvider);
    loadRepeatSettings();
    _sender = std::make_unique<RepeatSender>(
        _clock, [this] { return linkBusy(); },
        [this](const QStringList& commands) { sendOnce(commands); });
    connect(_sender.get(), &RepeatSender::started, this, [this] { notifyListeners(); });
    connect(_sender.get(), &RepeatSender::progressed, this, [this] { notifyListeners(); });
    connect(_sender.get(), &RepeatSender::stopped, this,
            [this, messages](RepeatSender::StopReason reason) {
                if (reason == RepeatSender::StopReason::linkEnded) {
                    messages->showError(linkEndedMessage());
                }
                notifyListeners();
            });
    DeviceConnector* connector = registry.read(connectionProvider);
    // Every state but connected ends the repeat. With no repeat running the sender ignores the
    // stop and emits nothing, so an ordinary disconnect shows no message.
    connect(connector, &DeviceConnector::stateChanged, this, [this, connector] {
        if (connector->connectionState() != DeviceConnectionState::connected) {
            _sender->stop(RepeatSender::StopReason::linkEnded);
        }
    });
}

// _sender is declared after _clock and so is destroyed before it; its destructor still cancels the
// clock.
RepeatNotifier::~RepeatNotifier() = default;

QString RepeatNotifier::linkEndedMessage() {
    return QStringLiteral("Repeating stopped: the connection ended");
}

QString RepeatNotifier::filePath() const {
    return getApplicationDirectory(_registry) + QString::fromLatin1(kFileName);
}

void RepeatNotifier::loadRepeatSettings() {
    try {
        if (const auto json = readJsonFile(filePath())) {
            // Assigned only once parsing has succeeded, so a damaged file leaves the previous
            // values whole.
            _settings = RepeatSettings::fromJson(*json);
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Could not read the repeat settings: {}", e.what());
    }
}

void RepeatNotifier::saveRepeatSettings() {
    writeJsonFile(filePath(), _settings.toMap());
}

bool RepeatNotifier::canStart() const {
    return _registry.read(connectionProvider)->connectionState() ==
           DeviceConnectionState::connected;
}

bool RepeatNotifier::start(const QStringList& commands, int intervalMs, int times) {
    if (_registry.read(sequenceProvider)->isRunning()) {
        _registry.read(snackBarProvider)
            ->showError(QStringLiteral("Stop the sequence before sending repeatedly"));
        return false;
    }
    if (!canStart() || !hasSomethingToSend(commands) ||
        intervalMs < RepeatSettings::kMinIntervalMs ||
        intervalMs > RepeatSettings::kMaxIntervalMs || times < 0) {
        return false;
    }
    // Stored before the sender starts, because that call emits started() and listeners then read
    // settings(). Unchanged values cause no write.
    const RepeatSettings used{intervalMs, times};
    if (used != _settings) {
        _settings = used;
        saveSettingsFile(_registry, QString::fromLatin1(kFileName),
                         [this] { saveRepeatSettings(); });
    }
    // The first send happens inside this call. With times = 1 and a free link the repeat has
    // already completed when true is returned, so true does not mean that it is still running.
    _sender->start(commands, intervalMs, times);
    return true;
}

bool RepeatNotifier::hasSomethingToSend(const QStringList& commands) {
    return std::any_of(commands.cbegin(), commands.cend(),
                       [](const QString& command) { return !command.isEmpty(); });
}

void RepeatNotifier::stop() {
    _sender->stop(RepeatSender::StopReason::stopped);
}

bool RepeatNotifier::linkBusy() const {
    if (_inFlight) {
        return true;
    }
    // Covers bytes the link has accepted but not yet sent, after the connector itself is done.
    // Without a link nothing is pending.
    const auto& link = _registry.read(connectionProvider)->commInterface();
    return link && link->pendingWriteBytes() > 0;
}

void RepeatNotifier::sendOnce(const QStringList& commands) {
    // Marked busy until the connector is done with these lines, which is at
    // once unless a write fails and it waits for the disconnect.
    _inFlight = true;
    QPointer<RepeatNotifier> self(this);
    // The lambda captures nothing: the coroutine may outlive this call and with it the closure,
    // while parameters are kept in the coroutine's own frame. The holder may be gone after the
    // wait, hence the QPointer. The task runs at once up to its first suspension, so _inFlight has
    // to be set before the call; set afterwards, it would stay true after a send that finished
    // immediately.
    auto tracked = [](QPointer<RepeatNotifier> self, DeviceConnector* connector,
                      QStringList lines) -> QCoro::Task<> {
        co_await connector->sendCommand(std::move(lines));
        if (self) {
            self->_inFlight = false;
        }
    };
    startDetached(_registry, tracked(self, _registry.read(connectionProvider), commands),
                  "Sending repeatedly");
}

}  // namespace quillon
