#pragma once

#include <QString>

namespace quillon {

// Where the collections of this program keep their line bytes: a folder of
// its own beneath the cache folder, named by process id, start time and a
// random part so that two programs never share one, and held by a lock that
// lasts as long as the program. Until it is opened, collections keep their
// lines in memory.
struct LineStoreHomeOpened {
    QString folder;        // this program's folder; empty when it could not be made
    QString error;         // why not, for the log
    int removedStale = 0;  // folders of programs no longer running, removed
};

// Removes the folders of programs that no longer run beneath `cacheFolder`
// and makes this program's. Safe to call again (the first folder stays).
LineStoreHomeOpened openLineStoreHome(const QString& cacheFolder);
// Removes this program's folder (at a normal exit). Collections still alive
// keep reading their files: these have no name in the folder.
void closeLineStoreHome();
// This program's folder, or empty when there is none.
QString lineStoreFolder();
// Why the last openLineStoreHome() made no folder; empty when it did or was never called.
QString lineStoreProblem();

// Removes beneath `cacheFolder` the folders whose program no longer runs;
// returns how many. A folder whose lock is held is never touched.
int removeStaleLineStores(const QString& cacheFolder);

}  // namespace quillon
