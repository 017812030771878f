#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/command_file.h"
#include "provider/repeat_sender.h"
#include "provider/sequence_runner.h"
#include "provider/sequence_script.h"

#include <memory>
#include <vector>

namespace quillon {

// Holder of sequenceProvider: runs a command file, or part of one, as a
// sequence over the device connector. Commands go out through the
// connector's sendCommand, as Enter sends them; every received chunk, in line
// or terminal mode, is matched as it arrives. The run ends at its last step,
// at a failure, with stop(), or when the link ends; one message says how,
// and the day's log records the start, each failure and the end. A sequence
// and a repeat never run at once. Notifies when a run starts, at each step
// and at its end. Event loop thread.
class SequenceNotifier : public Notifier {
    Q_OBJECT
public:
    enum class Start { started, connecting, badScript, busy, nothingToRun };

    explicit SequenceNotifier(Registry& registry);
    ~SequenceNotifier() override;

    // Reads `lines` as a sequence and runs it, connecting first when the link
    // is down. A script with a mistake is not run at all: the message names
    // the line and what is wrong. `file` is the command file the lines come
    // from, for the editor's mark of the running line.
    Start start(const std::vector<SequenceLine>& lines, std::shared_ptr<CommandFile> file = {});
    void stop();

    bool isRunning() const { return _runner->isRunning(); }
    const SequenceRunner& runner() const { return *_runner; }
    const std::shared_ptr<CommandFile>& file() const { return _file; }
    // Why the last start was refused, or "".
    const QString& refusal() const { return _refusal; }

signals:
    void finished(const quillon::SequenceResult& result);

private:
    void begin(SequenceScript script);
    void onFinished(const SequenceResult& result);

    Registry& _registry;
    SteadyRepeatClock _clock;
    std::unique_ptr<SequenceRunner> _runner;
    std::shared_ptr<CommandFile> _file;
    QString _refusal;
    quint64 _attempt = 0;
};

extern const Entry<SequenceNotifier> sequenceProvider;

}  // namespace quillon
