#include "provider/program_settings_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "provider/command_file_notifier.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace quillon {

const Entry<ProgramSettingsNotifier> programSettingsProvider{
    "programSettingsProvider", EntryKind::valueHolder,
    [](Registry& r) { return new ProgramSettingsNotifier(r); }};

ProgramSettingsNotifier::ProgramSettingsNotifier(Registry& registry)
    : _registry(registry), _boundsWrite(new QTimer(this)) {
    _boundsWrite->setSingleShot(true);
    _boundsWrite->setInterval(kBoundsWriteDelayMs);
    connect(_boundsWrite, &QTimer::timeout, this, &ProgramSettingsNotifier::saveProgramSettings);
    if (const auto& window = _registry.platform().window) {
        window->setPreventClose(true);
        connect(window.get(), &WindowControl::moved, this, &ProgramSettingsNotifier::onWindowMoved);
        connect(window.get(), &WindowControl::resized, this,
                &ProgramSettingsNotifier::onWindowResized);
        connect(window.get(), &WindowControl::closeRequested, this,
                &ProgramSettingsNotifier::onWindowClose);
    }
    QTimer::singleShot(0, this, &ProgramSettingsNotifier::loadProgramSettings);
}

ProgramSettingsNotifier::~ProgramSettingsNotifier() {
    if (_boundsWrite->isActive()) {
        // The log may already be gone; the file is all that matters here.
        try {
            writeFileAtomic(settingsPath(), state().toDocument());
        } catch (const std::exception&) {
        }
    }
}

QString ProgramSettingsNotifier::settingsPath() const {
    return getApplicationDirectory(_registry) + QStringLiteral("program_settings.json");
}

void ProgramSettingsNotifier::loadProgramSettings() {
    if (_loaded) {
        return;
    }
    const QString path = settingsPath();
    if (QFileInfo::exists(path)) {
        try {
            QString error;
            const auto bytes = readWholeFile(path, &error);
            if (!bytes) {
                throw std::runtime_error(error.toStdString());
            }
            setValue(std::make_shared<ProgramSettings>(ProgramSettings::fromDocument(*bytes)));
            const auto& window = _registry.platform().window;
            if (window && state().applicationBounds) {
                // A copy: moving the window stores the bounds it has so far into
                // the state, before the size is applied.
                const QRectF bounds = *state().applicationBounds;
                window->setBounds(bounds);
            }
        } catch (const std::exception& e) {
            appLogger(_registry)->error("Cannot read the program settings {}: {}",
                                        path.toStdString(), e.what());
        }
    }
    reopenFiles();
    _loaded = true;
    emit loaded();
}

void ProgramSettingsNotifier::reopenFiles() {
    auto* commands = _registry.read(commandProvider);
    const ProgramSettings remembered = state();  // loading must not see its own reports
    for (const QString& path : remembered.openedFiles) {
        commands->loadFile(path, /*isProgramLoadUp=*/true);
    }
    int index = 0;
    if (remembered.selectedFile) {
        const auto& files = commands->files();
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i]->path == *remembered.selectedFile) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    commands->selectFile(index, /*saveChanges=*/false);
    if (commands->files().empty()) {
        commands->addFile(QStringLiteral("New file"));
    } else {
        // The quiet selection writes nothing, but the tab bar and editor built
        // before it must still learn which file to show.
        commands->notifyListeners();
    }
}

bool ProgramSettingsNotifier::saveProgramSettings() {
    _boundsWrite->stop();  // this write carries the pending bounds too
    const QString path = settingsPath();
    if (const auto error = writeFileAtomic(path, state().toDocument())) {
        appLogger(_registry)->error("Cannot write the program settings {}: {}", path.toStdString(),
                                    error->toStdString());
        return false;
    }
    return true;
}

void ProgramSettingsNotifier::changeOpenedFiles(const QStringList& paths) {
    state().openedFiles = paths;
    saveProgramSettings();
}

void ProgramSettingsNotifier::changeSelectedFile(const std::optional<QString>& path) {
    state().selectedFile = path;
    saveProgramSettings();
}

void ProgramSettingsNotifier::changeWindowSplit(const QList<double>& fractions) {
    state().windowSplit = fractions;
    saveProgramSettings();
}

void ProgramSettingsNotifier::changeAutoSave(bool value) {
    auto* commands = _registry.read(commandProvider);
    const auto files = commands->files();
    for (const auto& file : files) {
        // One deleted on disk is written again only by its own save.
        if (file->changed && !file->goneFromDisk) {
            commands->saveFile(file);
        }
    }
    setValue(std::make_shared<ProgramSettings>(state().copyWith(value)));
    saveProgramSettings();
}

void ProgramSettingsNotifier::storeBounds() {
    if (const auto& window = _registry.platform().window) {
        state().applicationBounds = window->bounds();
    }
}

void ProgramSettingsNotifier::onWindowMoved() {
    storeBounds();
    if (!_boundsWrite->isActive()) {
        _boundsWrite->start();
    }
}

void ProgramSettingsNotifier::onWindowResized() {
    onWindowMoved();
}

void ProgramSettingsNotifier::onWindowClose() {
    // Whatever fails here is logged; the window must close all the same.
    try {
        auto* commands = _registry.read(commandProvider);
        const auto files = commands->files();
        QStringList paths;
        for (const auto& file : files) {
            paths.append(file->path);
        }
        state().openedFiles = paths;
        storeBounds();
        saveProgramSettings();
        bool unanswered = false;
        for (const auto& file : files) {
            if (file->goneFromDisk && !file->changed) {
                // Deleted on disk and nothing of it only here: it stays deleted.
                continue;
            }
            if (!commands->saveFile(file) && file->saveHeld) {
                unanswered = true;  // changed elsewhere too, and the question went unanswered
            }
        }
        if (unanswered && commands->canAskAboutDisk()) {
            return;  // the window stays, so neither version is lost
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Closing the window: {}", e.what());
    }
    if (const auto& window = _registry.platform().window) {
        window->destroy();
    }
}

}  // namespace quillon
