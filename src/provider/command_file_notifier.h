#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/command_file.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

// Holder of commandProvider: the open command files in tab order and the
// selected one. Creates, opens, saves, selects and closes files, takes edited
// lines from the editor and writes changed files 3 s after the last effective
// edit while auto-save is on. Files are told apart by identity. Reports the
// open paths and the selection to the program settings. Watches the
// documents: one changed elsewhere is reloaded (or asked about before its
// next write), one renamed within its folder is followed, and one deleted is
// marked and written again only by the user's save. GUI thread.
class CommandFileNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr int autoSaveDelayMs = 3000;
    static constexpr int diskCheckDelayMs = 50;

    // The user's answer when a document changed elsewhere since this window
    // read or wrote it: take the disk's version, replace it, or no answer.
    enum class DiskAnswer { none, reload, overwrite };
    // Asks the question `text` with the answers "Reload" and "Overwrite";
    // installed by the screens. Without one, such a file is never written.
    using DiskQuestion = std::function<DiskAnswer(const QString& text)>;
    void setDiskQuestion(DiskQuestion ask) { _askDisk = std::move(ask); }
    bool canAskAboutDisk() const { return static_cast<bool>(_askDisk); }

    explicit CommandFileNotifier(Registry& registry);

    const std::vector<std::shared_ptr<CommandFile>>& files() const { return _files; }
    const std::shared_ptr<CommandFile>& selectedFile() const { return _selectedFile; }
    bool autoSavePending() const { return _autoSaveTimer.isActive(); }

    // "<application folder>/commands/".
    QString commandFolder() const;

    // Adds a new, empty, selected file whose name differs (ignoring case) from
    // every open file's and has no document in the command folder yet.
    void addFile(const QString& requested);

    // Without `path`: asks for files with the open dialog, opens each readable
    // one and selects the last. With `path`: opens it if it exists, selecting
    // it unless `isProgramLoadUp`. A document that cannot be read is logged
    // (and named in an error message unless `isProgramLoadUp`). Returns
    // whether at least one file was opened.
    bool loadFile(const std::optional<QString>& path = std::nullopt, bool isProgramLoadUp = false);
    // Opens the document at `path` as a tab and selects it, or selects its tab
    // when it is open already. One that cannot be read, a missing one
    // included, is logged and named in an error message. Returns whether it
    // is open now.
    bool openFile(const QString& path);

    // Writes `file` to `path`, or its own path, or with `openFilePicker` to the
    // path chosen in the save dialog (".json" appended when missing), which then
    // becomes its path and name. Nothing happens while no file is selected.
    // A document changed elsewhere since this window read or wrote it is
    // never overwritten without the user's "Overwrite"; a file without
    // unsaved changes takes the disk's version instead. Returns whether the
    // document now holds the file as shown (written, or reloaded).
    bool saveFile(const std::shared_ptr<CommandFile>& file, bool openFilePicker = false,
                  const std::optional<QString>& path = std::nullopt);

    // Selects by tab index; with `saveChanges` false only the selection moves
    // (nothing reported, nobody notified). Out of range does nothing.
    void selectFile(int index, bool saveChanges = true);
    void _selectFile(std::shared_ptr<CommandFile> file);

    // Removes `file`; the tab left of it (or the new first) becomes selected.
    // Never writes the file.
    void closeFile(const std::shared_ptr<CommandFile>& file);

    // Takes the editor's lines. An edit that leaves every payload as it was
    // changes nothing; otherwise the file is marked changed and, with
    // auto-save on, the auto-save delay starts again.
    void changeFileCmdLines(const std::shared_ptr<CommandFile>& file, std::vector<CmdLine> lines);

    // The same for one edit: `removed` lines from `first` on become `lines`,
    // and only those are compared, so an edit costs the same in a long file as
    // in a short one. Later lines are renumbered when the count changes.
    // Returns false, changing nothing, when the file has no lines or the range
    // lies outside them; the caller then hands over the whole list.
    bool spliceFileCmdLines(const std::shared_ptr<CommandFile>& file, qsizetype first,
                            qsizetype removed, std::vector<CmdLine> lines);

    // Takes the document at the file's path as its lines, dropping unsaved
    // changes; the scroll offset stays. Returns false, changing nothing, when
    // the document cannot be read.
    bool reloadFile(const std::shared_ptr<CommandFile>& file);

signals:
    // `file`'s lines were replaced from its document on disk.
    void fileReloaded(const std::shared_ptr<CommandFile>& file);

private:
    bool nameTaken(const QString& name, const QString& folder) const;
    std::shared_ptr<CommandFile> readDocument(const QString& path, const QString& name,
                                              bool tellUser);
    void reportOpenedFiles();
    void autoSaveChangedFiles();
    void markChanged(CommandFile& file);

    enum class Conflict { none, reloaded, overwrite, held };
    bool changedOnDisk(const CommandFile& file, const QString& target) const;
    Conflict resolveConflict(const std::shared_ptr<CommandFile>& file, bool automatic);
    bool writeFile(const std::shared_ptr<CommandFile>& file, const QString& target, bool asNewPath,
                   bool automatic);
    void watch(const QString& path);
    void unwatchUnused();
    void checkOpenFiles();
    // The file's document is no longer at its path: follows it when it was
    // renamed within its folder, else marks the file gone from disk.
    void onDocumentMissing(const std::shared_ptr<CommandFile>& file);
    // The document in the file's folder that is the very file this window
    // last read or wrote (same device and inode), or none.
    std::optional<QString> renamedDocument(const CommandFile& file) const;

    Registry& _registry;
    std::vector<std::shared_ptr<CommandFile>> _files;
    std::shared_ptr<CommandFile> _selectedFile;
    QTimer _autoSaveTimer;
    QFileSystemWatcher _watcher;
    QTimer _diskCheck;  // gathers the watcher's bursts into one look
    DiskQuestion _askDisk;
    bool _asking = false;
};

extern const Entry<CommandFileNotifier> commandProvider;

}  // namespace quillon
