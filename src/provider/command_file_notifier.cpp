/*
 * Keeps the open command files as shared objects and moves their lines between memory and disk.
 * Opening goes through readDocument, which stamps a file with what it read; writing goes through
 * writeFile, which first compares that stamp with the disk and lets resolveConflict decide when
 * they differ. Edits mark a file changed and start the auto-save timer, while the file watcher
 * starts a second timer that leads to checkOpenFiles. The flags changed, saveHeld and goneFromDisk
 * decide what may be reloaded or auto-saved. Listeners and the disk question can run other code in
 * mid-operation, so the open list may differ afterwards.
 */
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

// Both timers are single-shot, and start() on a running one begins its delay again. Watcher
// signals that arrive in a burst thus lead to one checkOpenFiles call, 50 ms after the last of
// them.
CommandFileNotifier::CommandFileNotifier(Registry& registry) : _registry(registry) {
    _autoSaveTimer.setSingleShot(true);
    _autoSaveTimer.setInterval(autoSaveDelayMs);
    connect(&_autoSaveTimer, &QTimer::timeout, this, &CommandFileNotifier::autoSaveChangedFiles);
    _diskCheck.setSingleShot(true);
    _diskCheck.setInterval(diskCheckDelayMs);
    connect(&_diskCheck, &QTimer::timeout, this, &CommandFileNotifier::checkOpenFiles);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, &_diskCheck, qOverload<>(&QTimer::start));
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, &_diskCheck,
            qOverload<>(&QTimer::start));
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
    // The first pass tries the requested name itself; suffixes start at 2. With "Test" open and
    // "Test (2).json" in the folder, the result is "Test (3)".
    for (int n = 2; nameTaken(name, folder); ++n) {
        name = QStringLiteral("%1 (%2)").arg(requested).arg(n);
    }
    auto file = std::make_shared<CommandFile>();
    file->name = name;
    file->path = folder + name + QStringLiteral(".json");
    // The document does not exist yet, so only its folder is watched, and that only if the folder
    // exists. The stamp stays unset until the first write or reload, which is how changedOnDisk
    // knows that a document found at this path came from elsewhere.
    watch(file->path);
    _files.push_back(file);
    _selectFile(file);
    reportOpenedFiles();
    notifyListeners();
}

// Failure has two ways in: readWholeFile fills `error` and returns nothing, or an exception is
// caught. Both end at the log entry below and a null result. Adding the file to _files is left to
// the caller.
std::shared_ptr<CommandFile> CommandFileNotifier::readDocument(const QString& path,
                                                               const QString& name, bool tellUser) {
    QString error;
    try {
        if (const auto bytes = readWholeFile(path, &error)) {
            auto file =
                std::make_shared<CommandFile>(CommandFile::fromDocument(*bytes, name, path));
            file->disk = stampOf(path, *bytes);
            watch(path);
            return file;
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
        // Load-up neither selects nor reports. reportOpenedFiles hands over the whole of _files,
        // so with three files to restore, a report after the first would pass on a list of one
        // path.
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
        // Cuts at the first dot, so "pump.v2.json" gets the tab name "pump".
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

    return writeFile(file, target, openFilePicker, /*automatic=*/false);
}

// Both the user's save and auto-save write through here. The order matters: the disk is compared
// first, path, name and the changed mark are updated only once the write has succeeded, and the
// reports go out last, when they show the final state.
bool CommandFileNotifier::writeFile(const std::shared_ptr<CommandFile>& file, const QString& target,
                                    bool asNewPath, bool automatic) {
    if (changedOnDisk(*file, target)) {
        switch (resolveConflict(file, automatic)) {
            case Conflict::reloaded:
                return true;
            case Conflict::held:
                return false;
            case Conflict::none:
            case Conflict::overwrite:
                break;
        }
    }
    const QByteArray document = file->toDocument();
    if (const auto error = writeFileAtomic(target, document)) {
        // The file keeps its path, name and mark, so nothing looks saved that is not.
        appLogger(_registry)->error("Cannot save the command file {}: {}", target.toStdString(),
                                    error->toStdString());
        _registry.read(snackBarProvider)
            ->showError(QStringLiteral("Could not save %1").arg(file->name));
        return false;
    }
    // Has to come before the comparison below: once the path is the target, a file saved under a
    // new name is stamped and watched like one saved in place. unwatchUnused follows the change of
    // path, as it looks for watches that no open file's path matches.
    if (asNewPath) {
        file->path = target;
        file->name = CommandFile::nameFromPath(target);
        unwatchUnused();
    }
    // The stamp describes the document at file->path. A copy written elsewhere through saveFile's
    // `path` leaves the stamp, the hold and the gone mark as they were.
    if (target == file->path) {
        file->disk = stampOf(target, document);
        file->saveHeld = false;
        file->goneFromDisk = false;
        watch(target);
    }
    file->changed = false;
    reportOpenedFiles();
    notifyListeners();
    return true;
}

bool CommandFileNotifier::changedOnDisk(const CommandFile& file, const QString& target) const {
    if (target != file.path) {
        return false;  // the save dialog asked before it let another document be replaced
    }
    if (file.disk) {
        // Only FileCheck::changed is a conflict. A missing document is not, which lets the user's
        // save write a deleted file back.
        return checkFile(target, *file.disk) == FileCheck::changed;
    }
    // Never read or written here: a document there now was made elsewhere.
    return QFileInfo::exists(target);
}

// Works in three steps: take the disk's version if nothing unsaved would be lost, else put the
// file on hold, then ask. A reload that fails in the first step goes on to the other two. The hold
// ends with the answer overwrite, a successful reload or a successful write to the file's own
// path.
CommandFileNotifier::Conflict CommandFileNotifier::resolveConflict(
    const std::shared_ptr<CommandFile>& file, bool automatic) {
    if (!file->changed && reloadFile(file)) {
        return Conflict::reloaded;  // this window has nothing the disk lacks
    }
    const QString notSaved = QStringLiteral("%1 changed on disk: not saved").arg(file->name);
    file->saveHeld = true;  // auto-save leaves it alone until the user answers
    // An automatic write shows this message ahead of the question; a user's save shows it at the
    // end, and only if no answer came. The same text is thus not shown twice for one conflict.
    if (automatic) {
        _registry.read(snackBarProvider)->showError(notSaved);
    }
    DiskAnswer answer = DiskAnswer::none;
    // A conflict met while another question is open, or with no question installed, keeps the
    // answer none and ends as held.
    if (_askDisk && !_asking) {
        _asking = true;  // the question's event loop may run another save
        try {
            answer = _askDisk(
                QStringLiteral("%1 changed on disk since this window read it.").arg(file->name));
        } catch (...) {
            // Without this reset a question that throws would leave _asking set, and no later
            // conflict would be asked about.
            _asking = false;
            throw;
        }
        _asking = false;
    }
    if (std::find(_files.begin(), _files.end(), file) == _files.end()) {
        return Conflict::held;  // closed while the question was open
    }
    switch (answer) {
        case DiskAnswer::reload:
            if (reloadFile(file)) {
                return Conflict::reloaded;
            }
            _registry.read(snackBarProvider)
                ->showError(
                    QStringLiteral("Could not open %1").arg(QFileInfo(file->path).fileName()));
            return Conflict::held;
        case DiskAnswer::overwrite:
            file->saveHeld = false;
            return Conflict::overwrite;
        case DiskAnswer::none:
            break;
    }
    if (!automatic) {
        _registry.read(snackBarProvider)->showError(notSaved);
    }
    return Conflict::held;
}

// The document is parsed in full into `fresh` before the open file is touched, so a read or parse
// failure leaves lines, flags and stamp as they were. Only the lines are taken over: name and path
// stay, and so does the object, which keeps pointers held by others valid.
bool CommandFileNotifier::reloadFile(const std::shared_ptr<CommandFile>& file) {
    if (!file) {
        return false;
    }
    QString error;
    try {
        if (const auto bytes = readWholeFile(file->path, &error)) {
            CommandFile fresh = CommandFile::fromDocument(*bytes, file->name, file->path);
            file->cmdLines = std::move(fresh.cmdLines);
            file->changed = false;
            file->saveHeld = false;
            file->disk = stampOf(file->path, *bytes);
            emit fileReloaded(file);
            notifyListeners();
            return true;
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    appLogger(_registry)->error("Cannot reload the command file {}: {}", file->path.toStdString(),
                                error.toStdString());
    return false;
}

void CommandFileNotifier::watch(const QString& path) {
    // A rename onto the file (every atomic write) ends the file's watch, so
    // its folder is watched too and the file's watch is renewed after each look.
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo::exists(folder) && !_watcher.directories().contains(folder)) {
        _watcher.addPath(folder);
    }
    if (QFileInfo::exists(path) && !_watcher.files().contains(path)) {
        _watcher.addPath(path);
    }
}

// Drops file watches only; folder watches stay, even after the last tab from a folder has closed.
// files() returns a list of its own, so removing paths inside the loop does not disturb it.
void CommandFileNotifier::unwatchUnused() {
    for (const QString& watched : _watcher.files()) {
        if (std::none_of(_files.begin(), _files.end(),
                         [&](const auto& f) { return f->path == watched; })) {
            _watcher.removePath(watched);
        }
    }
}

// Looks through all open files whichever path the watcher named, since its signals only start the
// timer and their paths are not kept. Files without unsaved changes follow the disk here.
void CommandFileNotifier::checkOpenFiles() {
    const auto files = _files;  // reloading notifies listeners, who may close files
    for (const auto& file : files) {
        if (std::find(_files.begin(), _files.end(), file) == _files.end()) {
            continue;
        }
        watch(file->path);
        if (!file->disk) {
            // Never read or written here: a document there now was made elsewhere.
            if (!file->changed && QFileInfo::exists(file->path)) {
                reloadFile(file);
            }
            continue;
        }
        const FileCheck check = checkFile(file->path, *file->disk);
        if (check == FileCheck::missing) {
            if (!file->goneFromDisk) {
                onDocumentMissing(file);
            }
            continue;
        }
        if (file->goneFromDisk) {
            file->goneFromDisk = false;  // put back, by a restore or another program
            appLogger(_registry)->info("The command file {} is on disk again",
                                       file->path.toStdString());
            notifyListeners();
        }
        if (!file->changed && check == FileCheck::changed) {
            reloadFile(file);  // a half-written document is read again at its next change
        }
        // A changed file is asked about before its next write.
    }
}

// A rename within a file system keeps device and inode, so a match finds the document under its
// new name. Inode 0 is taken as no identity and ends the search. Moved to another folder, or
// renamed to an extension such as .txt, the document is not found and counts as deleted.
std::optional<QString> CommandFileNotifier::renamedDocument(const CommandFile& file) const {
    if (!file.disk || file.disk->inode == 0) {
        return std::nullopt;
    }
    const QFileInfo old(file.path);
    const QDir folder = old.absoluteDir();
    for (const QFileInfo& entry :
         folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden)) {
        const QString path = entry.absoluteFilePath();
        if (path == old.absoluteFilePath()) {
            continue;
        }
        const auto identity = fileIdentity(path);
        if (identity && identity->first == file.disk->device &&
            identity->second == file.disk->inode) {
            return path;
        }
    }
    return std::nullopt;
}

void CommandFileNotifier::onDocumentMissing(const std::shared_ptr<CommandFile>& file) {
    auto* messages = _registry.read(snackBarProvider);
    const QString oldName = QFileInfo(file->path).fileName();
    if (const auto moved = renamedDocument(*file)) {
        appLogger(_registry)->info("The command file {} was renamed to {}; its tab follows it",
                                   file->path.toStdString(), moved->toStdString());
        file->path = *moved;
        file->name = CommandFile::nameFromPath(*moved);
        watch(*moved);
        unwatchUnused();
        messages->showInfo(QStringLiteral("%1 was renamed to %2 on disk: its tab follows it")
                               .arg(oldName, QFileInfo(*moved).fileName()));
        if (file == _selectedFile) {
            _registry.read(programSettingsProvider)->changeSelectedFile(file->path);
        }
        reportOpenedFiles();
        if (!file->changed && checkFile(file->path, *file->disk) == FileCheck::changed) {
            reloadFile(file);
        }
        notifyListeners();
        return;
    }
    file->goneFromDisk = true;
    appLogger(_registry)->error("The command file {} was deleted on disk; it is kept open",
                                file->path.toStdString());
    messages->showError(
        QStringLiteral("%1 was deleted on disk: it stays open and is written again only when "
                       "you save it")
            .arg(oldName));
    notifyListeners();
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

// Goes by the position of the closed tab, not by the selection: closing tab 2 selects tab 1, and
// closing tab 0 selects the new tab 0.
void CommandFileNotifier::closeFile(const std::shared_ptr<CommandFile>& file) {
    const auto it = std::find(_files.begin(), _files.end(), file);
    if (it == _files.end()) {
        return;
    }
    const auto i = static_cast<size_t>(it - _files.begin());
    _files.erase(it);
    unwatchUnused();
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
    // A file whose cmdLines is unset has nothing to compare with, so even an empty list marks it
    // changed.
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
    // Payloads are compared only when the counts match, as a different count is a change in
    // itself. The range test above has to come first, or the comparison could run past the end of
    // the stored lines.
    if (removed == static_cast<qsizetype>(lines.size()) &&
        std::equal(lines.begin(), lines.end(), from,
                   [](const CmdLine& x, const CmdLine& y) { return x.payload == y.payload; })) {
        return true;
    }
    const auto added = static_cast<qsizetype>(lines.size());
    // Example with five lines, first = 1, removed = 1 and three new lines: common is 1, so index 1
    // is overwritten, two lines are inserted at index 2, and the old indexes 2 to 4 become 4 to 6
    // with lineNo 5 to 7. With removed = 3 and one new line, indexes 2 and 3 are erased instead.
    // The new lines keep the lineNo the caller gave them.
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

// The setting is read at each edit, so switching auto-save on starts no delay until the next edit.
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

// One timer serves all files, so a run looks at each of them, not just the one edited last. The
// flags are read when a file's turn comes, so a hold set earlier in the same run counts.
void CommandFileNotifier::autoSaveChangedFiles() {
    const auto files = _files;  // a listener may close files while they are saved
    for (const auto& f : files) {
        // A document deleted on disk is written again only by the user's save.
        if (f->changed && !f->saveHeld && !f->goneFromDisk && _selectedFile) {
            const QString folder = commandFolder();
            QDir().mkpath(folder);
            writeFile(f, f->path, /*asNewPath=*/false, /*automatic=*/true);
        }
    }
}

}  // namespace quillon
