#include "model/line_store_home.h"
#include "model/line_store_writer.h"
#include "model/resp_collection.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quillon {
namespace {

QByteArray lineBytes(qsizetype length, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (auto& b : bytes) {
        b = char(rng.bounded(256));
    }
    return bytes;
}

// A cache folder of the test's own, with this program's store folder in it.
class LineStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_cache.isValid());
        const LineStoreHomeOpened opened = openLineStoreHome(_cache.path());
        ASSERT_FALSE(opened.folder.isEmpty()) << opened.error.toStdString();
        _folder = opened.folder;
    }
    void TearDown() override { closeLineStoreHome(); }

    // Adds lines of assorted sizes, remembering them.
    void addLines(RespCollection& c, int count, quint32 seed) {
        QRandomGenerator rng(seed);
        for (int i = 0; i < count; ++i) {
            const qsizetype length = i % 997 == 500 ? 300 * 1024 : rng.bounded(120);
            const QByteArray bytes = lineBytes(length, seed + quint32(i));
            const auto ending = static_cast<LineEnding>(i % 4);
            c.addLineBytes(bytes, ending, i % 7 == 0, 1000 + i);
            _expected.push_back({bytes, ending, i % 7 == 0, 1000 + i});
        }
    }
    void expectAllLines(const RespCollection& c) const {
        ASSERT_EQ(c.size(), qsizetype(_expected.size()));
        const RespSnapshot snap = c.snapshot();
        for (qsizetype i = 0; i < c.size(); ++i) {
            const Expected& e = _expected[std::size_t(i)];
            ASSERT_EQ(c.bytesAt(i), e.bytes) << "line " << i;
            ASSERT_EQ(c.lineEndingAt(i), e.ending) << "line " << i;
            ASSERT_EQ(c.isCommandAt(i), e.command) << "line " << i;
            ASSERT_EQ(c.timestampUsAt(i), e.timestampUs) << "line " << i;
            ASSERT_EQ(snap.record(i).bytes(), e.bytes) << "line " << i;
        }
    }
    QStringList folderEntries() const {
        return QDir(_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    struct Expected {
        QByteArray bytes;
        LineEnding ending;
        bool command;
        qint64 timestampUs;
    };
    QTemporaryDir _cache;
    QString _folder;
    std::vector<Expected> _expected;
};

TEST_F(LineStore, LinesGoToDiskAndComeBackIntact) {
    RespCollection c;
    addLines(c, 30000, 3);
    // A long line handed over whole, as the receive path does.
    LineBuffer longLine;
    const QByteArray longBytes = lineBytes(5 * 1024 * 1024 + 17, 99);
    longLine.append(longBytes);
    longLine.append("\r\nnext");
    c.addLineBuffer(std::move(longLine), longBytes.size(), LineEnding::crlf, 5);
    _expected.push_back({longBytes, LineEnding::crlf, false, 5});
    addLines(c, 100, 4);

    EXPECT_TRUE(c.isOnDisk());
    EXPECT_EQ(c.linesHeldInMemory(), 0);
    std::uint64_t total = 0;
    for (const Expected& e : _expected) {
        total += std::uint64_t(e.bytes.size());
    }
    EXPECT_GE(c.diskBytes(), total);
    // The bytes and the index are on disk: the program's own memory holds
    // neither (the long line alone would be 5 MiB).
    EXPECT_LT(c.memoryUsage(), std::size_t(64 * 1024));
    expectAllLines(c);

    // Dropped from the page cache, they are read back from the file.
    c.dropCache();
    c.prefetch(0, c.size());
    expectAllLines(c);
}

TEST_F(LineStore, SnapshotKeepsReadingThroughMoreLinesAndAClear) {
    RespCollection c;
    addLines(c, 5000, 5);
    const RespSnapshot before = c.snapshot();
    const std::vector<Expected> first = _expected;
    addLines(c, 20000, 6);
    c.clear();
    c.addLineBytes("after clear", LineEnding::lf);
    ASSERT_EQ(before.size(), qsizetype(first.size()));
    for (qsizetype i = 0; i < before.size(); ++i) {
        ASSERT_EQ(before.record(i).bytes(), first[std::size_t(i)].bytes) << i;
    }
    EXPECT_TRUE(c.isOnDisk());
    EXPECT_EQ(c.bytesAt(0), "after clear");
}

// New lines are gathered in memory and written out on the writer's thread:
// each is readable the moment it is added, and a snapshot taken at any point
// reads every line so far on another thread.
TEST_F(LineStore, LinesReadBackWhileBeingWritten) {
    RespCollection c;
    QRandomGenerator rng(21);
    std::vector<RespSnapshot> snaps;
    for (int i = 0; i < 60000; ++i) {
        // Mostly short lines, with some longer than a write window.
        const qsizetype length = i % 5000 == 17 ? 300 * 1024 + i : rng.bounded(200);
        const QByteArray bytes = lineBytes(length, quint32(i));
        c.addLineBytes(bytes, LineEnding::lf, i % 3 == 0, i);
        _expected.push_back({bytes, LineEnding::lf, i % 3 == 0, i});
        ASSERT_EQ(c.bytesAt(i), bytes) << i;
        ASSERT_EQ(c.isCommandAt(i), i % 3 == 0) << i;
        if (i > 0) {
            ASSERT_EQ(c.bytesAt(i - 1), _expected[std::size_t(i - 1)].bytes) << i;
        }
        if (i % 7919 == 0) {
            snaps.push_back(c.snapshot());
        }
    }
    ASSERT_TRUE(c.isOnDisk());
    EXPECT_EQ(c.linesHeldInMemory(), 0);
    // Views kept by a screen, and lines taken whole, stay as they were
    // however many lines follow.
    const qsizetype newest = c.size() - 1;
    const QByteArrayView kept = c.keptBytesAt(newest);
    const RespLine whole = c.at(newest - 1);
    snaps.push_back(c.snapshot());
    // Read on other threads while more lines arrive.
    std::vector<int> bad(snaps.size(), -1);
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k < snaps.size(); ++k) {
        readers.emplace_back([&, k] {
            for (qsizetype i = 0; i < snaps[k].size(); ++i) {
                const RespRecord& rec = snaps[k].record(i);
                const Expected& e = _expected[std::size_t(i)];
                if (rec.bytes() != e.bytes || rec.timestampUs != e.timestampUs) {
                    bad[k] = int(i);
                    return;
                }
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        c.addLineBytes(QByteArray::number(i), LineEnding::crlf, false, 0);
    }
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(kept, _expected[std::size_t(newest)].bytes);
    EXPECT_EQ(whole.data(), _expected[std::size_t(newest - 1)].bytes);
    for (std::size_t k = 0; k < snaps.size(); ++k) {
        EXPECT_EQ(bad[k], -1) << "snapshot " << k << " of " << snaps[k].size() << " lines";
    }
    // The pool of write windows does not grow with the lines.
    EXPECT_LE(LineStoreWriter::instance().memoryUsage(), 16 * LineStoreWriter::kWindowBytes);
}

// Whether the page holding `at` is in memory (asking does not read it in).
bool pageResident(const char* at) {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* start =
        reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t(page - 1));
    unsigned char resident = 0;
    return ::mincore(start, std::size_t(page), &resident) == 0 && (resident & 1) != 0;
}

// Lines asked for ahead are read in on the helper thread, so the reads that
// follow find them in memory; this thread never touches them before.
TEST_F(LineStore, ReadAheadBringsDroppedLinesBackIntoMemory) {
    RespCollection c;
    const QByteArray line(38, 'r');
    for (int i = 0; i < 300'000; ++i) {
        c.addLineBytes(line, LineEnding::crlf, false, 1'700'000'000'000'000 + i / 50);
    }
    ASSERT_TRUE(c.isOnDisk());
    // Pointers only: reading through them is what the helper is for.
    const char* oldest = c.keptBytesAt(150'000).data();
    const char* newest = c.keptBytesAt(199'999).data();
    // On a disk the drop empties the pages (a memory file system keeps them,
    // and the check below then holds anyway).
    c.dropCache();
    c.prefetch(150'000, 200'000);
    EXPECT_TRUE(
        test::waitUntil([&] { return pageResident(oldest) && pageResident(newest); }, 10'000));
    EXPECT_EQ(c.bytesAt(150'000), line);
    EXPECT_EQ(c.bytesAt(199'999), line);
}

// The store's file has no name: nothing can remove or shorten it by path,
// and a program that dies leaves only its folder and lock.
TEST_F(LineStore, FolderHoldsOnlyTheLockWhileLinesAreOnDisk) {
    RespCollection c;
    addLines(c, 2000, 7);
    ASSERT_TRUE(c.isOnDisk());
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("owner.lock")});
}

TEST_F(LineStore, FolderRemovedUnderTheRunningCollectionLosesNothing) {
    RespCollection c;
    QStringList notices;
    c.setNoticeHandler([&](const QString& n) { notices << n; });
    addLines(c, 3000, 8);
    ASSERT_TRUE(QDir(_folder).removeRecursively());
    addLines(c, 30000, 9);
    expectAllLines(c);
    // After a clear the next file is made in the folder made again.
    c.clear();
    _expected.clear();
    addLines(c, 3000, 10);
    expectAllLines(c);
    EXPECT_TRUE(c.isOnDisk());
    EXPECT_EQ(c.linesHeldInMemory(), 0);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
}

// A file-size limit stops the file from growing: later lines go to memory,
// every line stays readable, and the user is told once.
TEST_F(LineStore, FileSizeLimitMovesTheRestToMemory) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 2 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    RespCollection c;
    QStringList notices;
    c.setNoticeHandler([&](const QString& n) { notices << n; });
    addLines(c, 100000, 11);

    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    expectAllLines(c);
    EXPECT_TRUE(c.isOnDisk());
    EXPECT_LE(c.diskBytes(), std::uint64_t(limited.rlim_cur));
    EXPECT_GT(c.linesHeldInMemory(), 0);
    EXPECT_LT(c.linesHeldInMemory(), c.size());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QLatin1String("held in memory"))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QLatin1String("File too large"))) << notices[0].toStdString();
}

// A folder that cannot take a file: every line is kept in memory, told once
// however often the collection is cleared.
TEST_F(LineStore, UnwritableFolderKeepsLinesInMemory) {
    struct Case {
        const char* name;
        bool needsNonRoot;
        void (*spoil)(const QString& folder);
    };
    const Case cases[] = {
        {"a file where the folder was", false,
         [](const QString& folder) {
             QDir(folder).removeRecursively();
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
        {"a folder without write permission", true,
         [](const QString& folder) {
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.needsNonRoot && geteuid() == 0) {
            continue;  // permissions do not bind root
        }
        RespCollection c;
        QStringList notices;
        c.setNoticeHandler([&](const QString& n) { notices << n; });
        k.spoil(_folder);
        _expected.clear();
        addLines(c, 20000, 12);
        expectAllLines(c);
        c.clear();
        _expected.clear();
        addLines(c, 100, 13);
        expectAllLines(c);
        EXPECT_FALSE(c.isOnDisk());
        EXPECT_EQ(c.linesHeldInMemory(), 100);
        EXPECT_EQ(notices.size(), 1);
        QFile::setPermissions(_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!QFileInfo(_folder).isDir()) {
            QFile::remove(_folder);
            QDir().mkpath(_folder);
        }
    }
}

// Windows are written in the order handed over, and a failed write is told
// to the store that handed it over instead of being lost.
TEST(LineStoreWriterTest, WritesInOrderAndTellsFailures) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    LineStoreWriter& writer = LineStoreWriter::instance();
    const auto post = [&](int target, std::uint64_t offset, const char* text) {
        auto job = std::make_shared<LineStoreWriter::Job>();
        job->fd = target;
        job->offset = offset;
        job->data = text;
        job->size = std::strlen(text);
        writer.post(job);
        return job;
    };
    const auto first = post(fd, 0, "aaaa");
    const auto second = post(fd, 1, "bb");
    writer.wait(*second);
    EXPECT_TRUE(first->done.load());
    EXPECT_EQ(first->error, 0);
    EXPECT_EQ(second->error, 0);
    char back[5] = {};
    ASSERT_EQ(::pread(fd, back, 4, 0), 4);
    EXPECT_STREQ(back, "abba");
    ::close(fd);

    const int readOnly = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    const auto refused = post(readOnly, 0, "cc");
    writer.wait(*refused);
    EXPECT_EQ(refused->error, EBADF);
    ::close(readOnly);
}

TEST(LineStoreHome, UnusableCacheFolderIsToldAtTheFirstLine) {
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("file"));
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const LineStoreHomeOpened opened = openLineStoreHome(blocked + QStringLiteral("/cache"));
    EXPECT_TRUE(opened.folder.isEmpty());
    EXPECT_FALSE(opened.error.isEmpty());
    RespCollection c;
    QStringList notices;
    c.setNoticeHandler([&](const QString& n) { notices << n; });
    c.addLineBytes("kept", LineEnding::lf);
    closeLineStoreHome();
    EXPECT_EQ(c.bytesAt(0), "kept");
    EXPECT_EQ(c.linesHeldInMemory(), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QLatin1String("cache folder"))) << notices[0].toStdString();
}

// A folder is removed only when no program holds its lock; this program's
// own folder goes at close, and a second open keeps the first folder.
TEST(LineStoreHome, RemovesOnlyStoresOfProgramsNoLongerRunning) {
    QTemporaryDir cache;
    const QString root = cache.filePath(QStringLiteral("line-stores"));
    const auto makeStore = [&](const QString& name, bool withLock) {
        EXPECT_TRUE(QDir().mkpath(root + u'/' + name));
        if (withLock) {
            QFile lock(root + u'/' + name + QStringLiteral("/owner.lock"));
            EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
        }
    };
    makeStore(QStringLiteral("100-1-live"), true);
    makeStore(QStringLiteral("101-1-dead"), true);
    makeStore(QStringLiteral("102-1-nolock"), false);  // empty: nothing of anyone's
    makeStore(QStringLiteral("103-1-being-made.making"), false);
    makeStore(QStringLiteral("other"), false);
    QFile keep(root + QStringLiteral("/other/data"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The live program: a lock held through a file description of its own.
    const QByteArray livePath = QFile::encodeName(root + QStringLiteral("/100-1-live/owner.lock"));
    const int live = ::open(livePath.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    const LineStoreHomeOpened opened = openLineStoreHome(cache.path());
    ASSERT_FALSE(opened.folder.isEmpty()) << opened.error.toStdString();
    EXPECT_EQ(opened.removedStale, 2);
    EXPECT_EQ(openLineStoreHome(cache.path()).folder, opened.folder);
    QStringList left = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.removeOne(QFileInfo(opened.folder).fileName());
    left.sort();
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("100-1-live"), QStringLiteral("103-1-being-made.making"),
                           QStringLiteral("other")}));
    // This program's folder is locked against the others.
    EXPECT_EQ(removeStaleLineStores(cache.path()), 0);
    EXPECT_TRUE(QFileInfo::exists(opened.folder));

    RespCollection c;
    c.addLineBytes("survives the folder", LineEnding::lf);
    closeLineStoreHome();
    EXPECT_FALSE(QFileInfo::exists(opened.folder));
    EXPECT_TRUE(c.isOnDisk());
    c.addLineBytes(QByteArray(8192, 'x'), LineEnding::lf);
    EXPECT_EQ(c.bytesAt(0), "survives the folder");
    EXPECT_EQ(c.bytesAt(1), QByteArray(8192, 'x'));

    ::close(live);
    EXPECT_EQ(removeStaleLineStores(cache.path()), 1);
}

}  // namespace
}  // namespace quillon
