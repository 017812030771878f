/*
 * Gives the running program a folder of its own under the cache folder and clears away the folders
 * of programs that have ended. The sign of life is an flock on a file in each folder, which the
 * kernel drops when its holder ends, however it ends. Opening sweeps old folders first, then makes
 * and locks a new one; the folder and the reason for a failure sit in one mutex-guarded state that
 * the getters copy from. Off Unix, opening reports an error and no folder is set.
 */
#include "model/line_store_home.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <mutex>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#define QUILLON_LINE_STORE 1
#endif

namespace quillon {

namespace {

constexpr auto kStoresFolder = "line-stores";
constexpr auto kLockName = "owner.lock";
// A folder still being made has this ending until its lock is held; one left
// behind by a program that died right then is removed after a while.
constexpr auto kMakingSuffix = ".making";
constexpr qint64 kMakingGraceSecs = 600;

// `folder` and `lockFd` are set and cleared together under `mutex`: a folder is named here only
// while its lock descriptor is open.
struct Home {
    std::mutex mutex;
    QString folder;
    QString problem;
    int lockFd = -1;
};

Home& home() {
    static Home h;
    return h;
}

QString storesRoot(const QString& cacheFolder) {
    return QDir(cacheFolder).filePath(QLatin1String(kStoresFolder));
}

#ifdef QUILLON_LINE_STORE
// Opens and locks `path`; -1 when the lock is held elsewhere or it cannot be opened.
int lockFile(const QString& path, bool create) {
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the lock from passing to a program started from this one, which could hold
    // it after this one has ended. O_NOFOLLOW refuses a lock file that is a symbolic link.
    const int fd =
        ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        return -1;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting for its owner to exit. On success
    // the descriptor carries the lock, and closing it lets go.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
#endif

}  // namespace

int removeStaleLineStores(const QString& cacheFolder) {
    int removed = 0;
#ifdef QUILLON_LINE_STORE
    const QDir root(storesRoot(cacheFolder));
    if (!root.exists()) {
        return 0;
    }
    // Takes the state's mutex for a moment, so a caller must not hold it.
    const QString own = lineStoreFolder();
    const auto entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            continue;  // never follow a link out of the cache folder
        }
        const QString path = entry.absoluteFilePath();
        if (path == own) {
            continue;
        }
        if (entry.fileName().endsWith(QLatin1String(kMakingSuffix))) {
            // Age decides here because the lock may not be taken yet: 600 seconds is kept, 601
            // goes, and a time stamp in the future gives a negative age and is kept.
            const qint64 age = entry.lastModified().secsTo(QDateTime::currentDateTime());
            if (age > kMakingGraceSecs && QDir(path).removeRecursively()) {
                ++removed;
            }
            continue;
        }
        // The lock is held as long as its program runs; getting it means none does.
        const QString lockPath = QDir(path).filePath(QLatin1String(kLockName));
        // Looking must not create the lock file, or the test for a missing one would lose its
        // meaning.
        const int fd = lockFile(lockPath, false);
        if (fd < 0 && QFileInfo::exists(lockPath)) {
            continue;  // held by a running program
        }
        // Without a lock file the folder is not one this program makes.
        if (fd >= 0 || QDir(path).isEmpty()) {
            if (QDir(path).removeRecursively()) {
                ++removed;
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
#else
    Q_UNUSED(cacheFolder);
#endif
    return removed;
}

namespace {
LineStoreHomeOpened makeHome(const QString& cacheFolder) {
    LineStoreHomeOpened out;
#ifdef QUILLON_LINE_STORE
    {
        // This scope ends before the sweep, which locks the same non-recursive mutex through
        // lineStoreFolder() and would deadlock.
        Home& h = home();
        std::lock_guard lock(h.mutex);
        if (!h.folder.isEmpty()) {
            out.folder = h.folder;
            return out;
        }
    }
    if (cacheFolder.isEmpty()) {
        out.error = QStringLiteral("no cache folder");
        return out;
    }
    out.removedStale = removeStaleLineStores(cacheFolder);
    const QString root = storesRoot(cacheFolder);
    if (!QDir().mkpath(root)) {
        out.error = QStringLiteral("cannot make %1").arg(root);
        return out;
    }
    // The random part is 16 hex digits, padded with zeros: 255 becomes 00000000000000ff.
    const QString name =
        QStringLiteral("%1-%2-%3")
            .arg(QCoreApplication::applicationPid())
            .arg(QDateTime::currentMSecsSinceEpoch())
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const QString making = QDir(root).filePath(name + QLatin1String(kMakingSuffix));
    const QString folder = QDir(root).filePath(name);
    // Under its final name the folder could be swept by another program while still empty and
    // unlocked; the .making ending buys it the grace time.
    if (!QDir().mkdir(making)) {
        out.error = QStringLiteral("cannot make %1").arg(making);
        return out;
    }
    const int fd = lockFile(QDir(making).filePath(QLatin1String(kLockName)), true);
    // The lock belongs to the open file, not to its path, so it survives the rename.
    if (fd < 0 || !QDir().rename(making, folder)) {
        if (fd >= 0) {
            ::close(fd);
        }
        QDir(making).removeRecursively();
        out.error = QStringLiteral("cannot lock %1").arg(folder);
        return out;
    }
    Home& h = home();
    std::lock_guard lock(h.mutex);
    h.folder = folder;
    h.lockFd = fd;
    out.folder = folder;
#else
    Q_UNUSED(cacheFolder);
    out.error = QStringLiteral("not available on this system");
#endif
    return out;
}
}  // namespace

LineStoreHomeOpened openLineStoreHome(const QString& cacheFolder) {
    LineStoreHomeOpened out = makeHome(cacheFolder);
    Home& h = home();
    std::lock_guard lock(h.mutex);
    h.problem = out.folder.isEmpty()
                    ? QStringLiteral("the cache folder cannot be used: %1").arg(out.error)
                    : QString();
    return out;
}

void closeLineStoreHome() {
    Home& h = home();
    std::lock_guard lock(h.mutex);
#ifdef QUILLON_LINE_STORE
    if (!h.folder.isEmpty()) {
        // Removed while the lock is still held, so another program's sweep does not take the
        // folder for a stale one.
        QDir(h.folder).removeRecursively();
        ::close(h.lockFd);
        h.lockFd = -1;
        h.folder.clear();
    }
#endif
    h.problem.clear();
}

QString lineStoreProblem() {
    Home& h = home();
    std::lock_guard lock(h.mutex);
    return h.problem;
}

QString lineStoreFolder() {
    Home& h = home();
    std::lock_guard lock(h.mutex);
    return h.folder;
}

}  // namespace quillon
