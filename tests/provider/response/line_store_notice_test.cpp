/*
 * Breaks the line store on disk after it was opened, then drives received data through the rig
 * while a recording host collects the messages shown.
 */
#include "core/snack_bar_state_notifier.h"
#include "model/line_store_home.h"
#include "support/recording_host.h"
#include "support/traffic_rig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// The line store cannot take a file: receiving goes on into memory and the
// message bar says so once, however many lines and clears follow.
TEST(LineStoreNotice, FailedStoreIsToldOnceAndNoLineIsLost) {
    QTemporaryDir cache;
    const LineStoreHomeOpened opened = openLineStoreHome(cache.path());
    ASSERT_FALSE(opened.folder.isEmpty()) << opened.error.toStdString();
    // A plain file where the store folder was.
    ASSERT_TRUE(QDir(opened.folder).removeRecursively());
    {
        // Nothing can be created below a path that is a plain file, whatever the user's rights.
        QFile blocker(opened.folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    {
        test::TrafficRig rig;
        test::RecordingHost host;
        rig.registry.read(snackBarProvider)->value()->host = &host;
        rig.comm->rxLineEnding(LineEnding::crlf);
        QByteArray stream;
        for (int i = 0; i < 5000; ++i) {
            stream += "line " + QByteArray::number(i) + "\r\n";
        }
        rig.response->handleData(stream);
        // The message may come after handleData has returned, so this polls while events run.
        QTRY_COMPARE(host.texts.size(), 1);
        EXPECT_TRUE(host.texts[0].contains(QLatin1String("held in memory")))
            << host.texts[0].toStdString();
        EXPECT_EQ(host.kinds[0], MessageKind::error);
        ASSERT_EQ(rig.lines().size(), 5000);
        EXPECT_EQ(rig.lines().linesHeldInMemory(), 5000);
        EXPECT_EQ(rig.lines().bytesAt(4999), "line 4999");

        rig.response->clearResponseWindow();
        rig.response->handleData("after\r\n");
        // Gives a queued second message the chance to arrive before the count is checked again.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(host.texts.size(), 1);
        ASSERT_EQ(rig.lines().size(), 1);
        EXPECT_EQ(rig.lines().bytesAt(0), "after");
        // The host is declared after the rig and so destroyed first; the notifier must not keep
        // pointing at it.
        rig.registry.read(snackBarProvider)->value()->host = nullptr;
    }
    // The rig is gone by now, so no collection uses the store any more.
    QFile::remove(opened.folder);
    closeLineStoreHome();
}

}  // namespace
}  // namespace quillon
