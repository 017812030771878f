#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/repeat_settings.h"
#include "provider/repeat_sender.h"

#include <QStringList>

#include <memory>

namespace quillon {

// Holder of repeatProvider: sends commands repeatedly over the device
// connector and remembers the interval and count last used in
// "repeat_settings.json" (read at creation; a damaged file is logged and
// ignored). A send is skipped while the connector's previous send is under
// way or the link still holds unsent bytes. The repeat ends when the link
// does, with a message saying so. Notifies on start, on every send or skip
// and on stop. Event loop thread.
class RepeatNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "repeat_settings.json";

    explicit RepeatNotifier(Registry& registry);
    ~RepeatNotifier() override;

    const RepeatSettings& settings() const { return _settings; }
    void loadRepeatSettings();
    // Throws std::runtime_error when the file cannot be written.
    void saveRepeatSettings();

    // True while the link is up, so that a repeat can start.
    bool canStart() const;
    // Starts repeating `commands` (they are sent as they are now); remembers
    // and saves the interval and count. False, and nothing starts, without
    // a link, with nothing to send or with values out of range.
    bool start(const QStringList& commands, int intervalMs, int times);
    // False when every command is empty (an empty or comment-only line):
    // repeating would send nothing but line endings.
    static bool hasSomethingToSend(const QStringList& commands);
    void stop();

    const RepeatSender& sender() const { return *_sender; }

    // The message shown when the link ends a repeat.
    static QString linkEndedMessage();

private:
    QString filePath() const;
    bool linkBusy() const;
    void sendOnce(const QStringList& commands);

    Registry& _registry;
    RepeatSettings _settings;
    SteadyRepeatClock _clock;
    std::unique_ptr<RepeatSender> _sender;
    bool _inFlight = false;
};

extern const Entry<RepeatNotifier> repeatProvider;

}  // namespace quillon
