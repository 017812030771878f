#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/program_settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace quillon {

// Holder of programSettingsProvider: the current ProgramSettings. Replacing
// the record notifies; the change... operations change a field in place and
// save without notifying. Listens to the window (bounds, close interception),
// reopens the last run's command files at start and writes the settings and
// every open file before the window closes. Window moves and resizes are
// kept at once but written at most every kBoundsWriteDelayMs while they go on,
// so dragging the window does not write the file dozens of times a second.
// GUI thread.
class ProgramSettingsNotifier : public ValueNotifier<ProgramSettings> {
    Q_OBJECT
public:
    static constexpr int kBoundsWriteDelayMs = 500;

    explicit ProgramSettingsNotifier(Registry& registry);
    // Writes bounds still waiting for their write.
    ~ProgramSettingsNotifier() override;

    // "<application folder>/program_settings.json".
    QString settingsPath() const;

    // Reads the file, restores the bounds, then reopens the remembered command
    // files (or adds "New file"). Runs once, on the event loop turn after
    // creation, because the reopening reaches back into this holder.
    void loadProgramSettings();
    bool isLoaded() const { return _loaded; }

    // Writes the current record (pending bounds included); a failure is
    // logged. Returns success.
    bool saveProgramSettings();
    // True while moved or resized bounds wait for their write.
    bool isBoundsWritePending() const { return _boundsWrite->isActive(); }

    void changeOpenedFiles(const QStringList& paths);
    void changeSelectedFile(const std::optional<QString>& path);
    void changeWindowSplit(const QList<double>& fractions);

    // Writes the changed command files first, then replaces the record.
    void changeAutoSave(bool value);

    void onWindowMoved();
    void onWindowResized();
    // Stores the open paths and bounds, writes the settings and every open
    // command file, then destroys the window, even when a write failed. A
    // file changed on disk elsewhere is asked about first; when the user
    // gives no answer, the window stays open.
    void onWindowClose();

signals:
    void loaded();

private:
    void storeBounds();
    void reopenFiles();

    Registry& _registry;
    bool _loaded = false;
    QTimer* _boundsWrite = nullptr;
};

extern const Entry<ProgramSettingsNotifier> programSettingsProvider;

}  // namespace quillon
