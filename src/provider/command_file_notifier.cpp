#include "provider/command_file_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/program_settings_notifier.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillon {

const Entry<CommandFileNotifier> commandProvider{
    "commandProvider", EntryKind::notifying,
    [](Registry& r) { return new CommandFileNotifier(r); }};

namespace {

bool samePayloads(const std::vector<CmdLine>& a, const std::vector<CmdLine>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CmdLine& x, const CmdLine& y) { return x.payload == y.payload; });
}

}  // namespace

CommandFileNotifier::CommandFileNotifier(Registry& registry) : _registry(registry) {
    _autoSaveTimer.setSingleShot(true);
    _autoSaveTimer.setInterval(autoSaveDelayMs);
    connect(&_autoSaveTimer, &QTimer::timeout, this, &CommandFileNotifier::autoSaveChangedFiles);
}

QString CommandFileNotifier::commandFolder() const {
    return getApplicationDirectory(_registry, QStringLiteral("commands"));
}

bool CommandFileNotifier::nameTaken(const QString& name, const QString& folder) const {
    const bool open = std::any_of(_files.begin(), _files.end(), [&](const auto& f) {
        return f->name.compare(name, Qt::CaseInsensitive) == 0;
    });
    // A document left by an earlier run would be replaced by the first save.
    return open || QFileInfo::exists(folder + name + QStringLiteral(".json"));
}

void CommandFileNotifier::addFile(const QString& requested) {
    const QString folder = commandFolder();
    QString name = requested;
    for (int n = 2; nameTaken(name, folder); ++n) {
        name = QStringLiteral("%1 (%2)").arg(requested).arg(n);
    }
    auto file = std::make_shared<CommandFile>();
    file->name = name;
    file->path = folder + name + QStringLiteral(".json");
    _files.push_back(file);
    _selectFile(file);
    reportOpenedFiles();
    notifyListeners();
}

std::shared_ptr<CommandFile> CommandFileNotifier::readDocument(const QString& path,
                                                               const QString& name, bool tellUser) {
    QString error;
    try {
        if (const auto bytes = readWholeFile(path, &error)) {
            return std::make_shared<CommandFile>(CommandFile::fromDocument(*bytes, name, path));
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    appLogger(_registry)->error("Cannot open the command file {}: {}", path.toStdString(),
                                error.toStdString());
    if (tellUser) {
        _registry.read(snackBarProvider)
            ->showError(QStringLiteral("Could not open %1").arg(QFileInfo(path).fileName()));
    }
    return nullptr;
}

bool CommandFileNotifier::loadFile(const std::optional<QString>& path, bool isProgramLoadUp) {
    if (path) {
        if (!QFileInfo::exists(*path)) {
            return false;
        }
        auto file = readDocument(*path, CommandFile::nameFromPath(*path), !isProgramLoadUp);
        if (!file) {
            return false;
        }
        _files.push_back(file);
        if (!isProgramLoadUp) {
            _selectFile(file);
            reportOpenedFiles();
        }
        notifyListeners();
        return true;
    }

    const auto& dialogs = _registry.platform().dialogs;
    if (!dialogs) {
        return false;
    }
    const QStringList picked =
        dialogs->openFiles(QString(), commandFolder(), {QStringLiteral("json")});
    bool added = false;
    for (const QString& pickedPath : picked) {
        const QString name = QFileInfo(pickedPath).fileName().section(QLatin1Char('.'), 0, 0);
        if (auto file = readDocument(pickedPath, name, true)) {
            _files.push_back(std::move(file));
            added = true;
        }
    }
    if (added) {
        _selectFile(_files.back());
        reportOpenedFiles();
        notifyListeners();
    }
    return added;
}

bool CommandFileNotifier::openFile(const QString& path) {
    for (const auto& open : _files) {
        if (open->path == path) {
            _selectFile(open);
            notifyListeners();
            return true;
        }
    }
    auto file = readDocument(path, CommandFile::nameFromPath(path), /*tellUser=*/true);
    if (!file) {
        return false;
    }
    _files.push_back(file);
    _selectFile(file);
    reportOpenedFiles();
    notifyListeners();
    return true;
}

bool CommandFileNotifier::saveFile(const std::shared_ptr<CommandFile>& file, bool openFilePicker,
                                   const std::optional<QString>& path) {
    if (!_selectedFile || !file) {
        return false;
    }
    const QString folder = commandFolder();
    QDir().mkpath(folder);

    QString target = path.value_or(file->path);
    if (openFilePicker) {
        const auto& dialogs = _registry.platform().dialogs;
        QString chosen =
            dialogs ? dialogs->saveFile(QString(), folder, file->name, {QStringLiteral("json")})
                    : QString();
        if (chosen.isEmpty()) {
            return false;
        }
        if (!chosen.endsWith(QStringLiteral(".json"), Qt::CaseSensitive)) {
            chosen += QStringLiteral(".json");
        }
        target = chosen;
    }

    if (const auto error = writeFileAtomic(target, file->toDocument())) {
        // The file keeps its path, name and mark, so nothing looks saved that is not.
        appLogger(_registry)->error("Cannot save the command file {}: {}", target.toStdString(),
                                    error->toStdString());
        _registry.read(snackBarProvider)
            ->showError(QStringLiteral("Could not save %1").arg(file->name));
        return false;
    }
    if (openFilePicker) {
        file->path = target;
        file->name = CommandFile::nameFromPath(target);
    }
    file->changed = false;
    reportOpenedFiles();
    notifyListeners();
    return true;
}

void CommandFileNotifier::selectFile(int index, bool saveChanges) {
    if (index < 0 || static_cast<size_t>(index) >= _files.size()) {
        return;
    }
    if (saveChanges) {
        _selectFile(_files[static_cast<size_t>(index)]);
    } else {
        _selectedFile = _files[static_cast<size_t>(index)];
    }
}

void CommandFileNotifier::_selectFile(std::shared_ptr<CommandFile> file) {
    _selectedFile = std::move(file);
    _registry.read(programSettingsProvider)
        ->changeSelectedFile(_selectedFile ? std::optional<QString>(_selectedFile->path)
                                           : std::nullopt);
    notifyListeners();
}

void CommandFileNotifier::closeFile(const std::shared_ptr<CommandFile>& file) {
    const auto it = std::find(_files.begin(), _files.end(), file);
    if (it == _files.end()) {
        return;
    }
    const auto i = static_cast<size_t>(it - _files.begin());
    _files.erase(it);
    if (_files.empty()) {
        _selectFile(nullptr);
    } else {
        _selectFile(_files[i == 0 ? 0 : i - 1]);
    }
    reportOpenedFiles();
    notifyListeners();
}

void CommandFileNotifier::changeFileCmdLines(const std::shared_ptr<CommandFile>& file,
                                             std::vector<CmdLine> lines) {
    if (!file) {
        return;
    }
    if (file->cmdLines && samePayloads(*file->cmdLines, lines)) {
        return;
    }
    file->cmdLines = std::move(lines);
    markChanged(*file);
}

bool CommandFileNotifier::spliceFileCmdLines(const std::shared_ptr<CommandFile>& file,
                                             qsizetype first, qsizetype removed,
                                             std::vector<CmdLine> lines) {
    if (!file || !file->cmdLines || first < 0 || removed < 0 ||
        first + removed > static_cast<qsizetype>(file->cmdLines->size())) {
        return false;
    }
    auto& stored = *file->cmdLines;
    const auto from = stored.begin() + first;
    if (removed == static_cast<qsizetype>(lines.size()) &&
        std::equal(lines.begin(), lines.end(), from,
                   [](const CmdLine& x, const CmdLine& y) { return x.payload == y.payload; })) {
        return true;
    }
    const auto added = static_cast<qsizetype>(lines.size());
    const qsizetype common = std::min(removed, added);
    std::move(lines.begin(), lines.begin() + common, from);
    if (added > removed) {
        stored.insert(from + common, std::make_move_iterator(lines.begin() + common),
                      std::make_move_iterator(lines.end()));
    } else if (removed > added) {
        stored.erase(from + common, from + removed);
    }
    if (added != removed) {
        for (auto i = static_cast<size_t>(first + added); i < stored.size(); ++i) {
            stored[i].lineNo = static_cast<qint64>(i) + 1;
        }
    }
    markChanged(*file);
    return true;
}

void CommandFileNotifier::markChanged(CommandFile& file) {
    file.changed = true;
    if (_registry.read(programSettingsProvider)->state().autoSave) {
        _autoSaveTimer.start();  // restarts a pending delay
    }
    notifyListeners();
}

void CommandFileNotifier::reportOpenedFiles() {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(_files.size()));
    for (const auto& f : _files) {
        paths.append(f->path);
    }
    _registry.read(programSettingsProvider)->changeOpenedFiles(paths);
}

void CommandFileNotifier::autoSaveChangedFiles() {
    const auto files = _files;  // a listener may close files while they are saved
    for (const auto& f : files) {
        if (f->changed) {
            saveFile(f);
        }
    }
}

}  // namespace quillon
