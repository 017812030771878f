// The background capture writer against real files in a temporary folder:
// ranges of recorded lines appended in the export's text, raw bytes as they
// came, the continuation in numbered files past the size limit, and failures
// (a folder that cannot be made, a file removed while written, a full disk)
// reported once with the file's path.

#include "provider/capture_writer.h"
#include "model/resp_collection.h"
#include "provider/response_export.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

#include <memory>
#include <utility>
#include <vector>

namespace quillon {
namespace {

// Checks the capture writer by giving it a path in a fresh folder, handing it line ranges or
// bytes, and reading the files back. Most content tests close the writer's scope before reading,
// so they rely on its destructor finishing the queued work. Expected text mostly comes from
// renderExport with the same settings, which ties the two outputs together. The failure tests keep
// the writer alive and wait for its signal instead. A missing file reads as empty here, so tests
// where that matters check for existence too.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ViewSettings textSettings() {
    ViewSettings settings;
    settings.tsFormat = TimestampFormat::hhmmssSSS;
    return settings;
}

// `count` lines "line <n>", every seventh a command, some with a byte past ASCII.
void fill(RespCollection& lines, int count) {
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("line %1%2").arg(i).arg(i % 5 == 0 ? "\u00e9" : "");
        if (i % 7 == 3) {
            lines.addCommand(text, LineEnding::cr);
        } else {
            lines.addLine(text, LineEnding::crlf);
        }
    }
}

// Every test gets its own folder, removed with its contents when the fixture goes, so fixed names
// such as c.log cannot clash between tests.
class CaptureWriterFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

// Ranges handed over one after another, across the collection's internal
// runs of 4096 lines, read back as the export of the same lines, each line
// ended by a line feed.
struct RangeCase {
    // Becomes the end of the gtest name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    int lines;
    std::vector<qsizetype> cuts;  // range boundaries after 0, before the end
};

class Ranges : public CaptureWriterFiles, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(Ranges, AppendTheExportTextOfEachLineInOrder) {
    const RangeCase& c = GetParam();
    RespCollection lines;
    fill(lines, c.lines);
    const QString file = path("capture.txt");
    {
        CaptureWriter writer(file);
        qsizetype from = 0;
        std::vector<qsizetype> cuts = c.cuts;
        // The end is added here so that a case lists inner boundaries only; cuts {10, 10, 10, 49}
        // of 50 lines give 0-10, two empty ranges, 10-49 and 49-50.
        cuts.push_back(c.lines);
        for (const qsizetype to : cuts) {
            writer.appendLines(lines.snapshot(), from, to, textSettings());
            from = to;
        }
    }
    QByteArray expected = renderExport(lines.snapshot(), textSettings());
    if (!expected.isEmpty()) {
        // The export puts line feeds between lines but none after the last, while the writer ends
        // every line with one. An empty export gets none, as no line was written.
        expected += '\n';
    }
    EXPECT_EQ(readFile(file), expected);
}

// AcrossRuns cuts around the run size: 4095-4097 takes the last line of one run and the first of
// the next, and 8192 falls exactly on the end of the second run.
INSTANTIATE_TEST_SUITE_P(CaptureWriter, Ranges,
                         ::testing::Values(RangeCase{"One", 1, {}},
                                           RangeCase{"OneByOne", 9, {1, 2, 3, 4, 5, 6, 7, 8}},
                                           RangeCase{"AcrossRuns", 10000, {4095, 4097, 8192}},
                                           RangeCase{"EmptyRangesBetween", 50, {10, 10, 10, 49}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureWriterFiles, LinesArrivingAfterASnapshotAreNotInIt) {
    RespCollection lines;
    fill(lines, 3);
    const RespSnapshot early = lines.snapshot();
    fill(lines, 3);
    const QString file = path("capture.txt");
    {
        CaptureWriter writer(file);
        // The end, 6, matches the collection's present size but not the snapshot's 3 lines, so the
        // writer has to stop at what the snapshot holds.
        writer.appendLines(early, 0, 6, textSettings());  // asks for more than it holds
    }
    EXPECT_EQ(readFile(file).count('\n'), 3);
}

TEST_F(CaptureWriterFiles, RawBytesAreWrittenAsTheyCame) {
    QByteArray all;
    const QString file = path("capture.log");
    {
        CaptureWriter writer(file);
        for (int i = 0; i < 256; ++i) {
            // Each byte value appears in a run of 1 to 17 copies, followed by an escape sequence
            // and a carriage return. NUL, line feeds and bytes above 127 must all pass through
            // without any text conversion.
            const QByteArray chunk = QByteArray(i % 17 + 1, char(i)) + "\x1b[2J\r";
            all += chunk;
            writer.appendBytes(chunk);
        }
    }
    EXPECT_EQ(readFile(file), all);
}

TEST_F(CaptureWriterFiles, ContinuesInNumberedFilesBetweenWholeLines) {
    RespCollection lines;
    fill(lines, 200);
    const QString file = path("2024-03-05_09-07-02_capture.txt");
    constexpr qint64 kLimit = 1000;
    {
        CaptureWriter writer(file, kLimit);
        for (qsizetype i = 0; i < 200; i += 30) {
            // The last step starts at 180 and would reach 210, so its end is cut to 200.
            writer.appendLines(lines.snapshot(), i, std::min<qsizetype>(i + 30, 200),
                               textSettings());
        }
    }
    QByteArray joined;
    int files = 0;
    // The first file keeps the plain name and numbering starts at 2. The loop stops at the first
    // number not found, so a gap would show up as missing text in the joined content.
    for (int n = 1;; ++n) {
        const QString part = n == 1 ? file : CaptureWriter::continuationPath(file, n);
        if (!QFile::exists(part)) {
            break;
        }
        const QByteArray content = readFile(part);
        ++files;
        EXPECT_LE(content.size(), kLimit) << part.toStdString();
        EXPECT_TRUE(content.endsWith('\n')) << "a line cut at the end of " << part.toStdString();
        joined += content;
    }
    EXPECT_GT(files, 5);
    // Spelled out in full because the loop above gets its names from continuationPath itself and
    // would not notice a wrong form.
    EXPECT_TRUE(QFile::exists(path("2024-03-05_09-07-02_capture_2.txt")));
    EXPECT_EQ(joined, renderExport(lines.snapshot(), textSettings()) + '\n');
}

TEST_F(CaptureWriterFiles, RawBytesFillEachFileToTheLimit) {
    const QString file = path("c.log");
    QByteArray all;
    {
        // 25 chunks of 13 bytes make 325, so the files hold 100, 100, 100 and 25. Raw bytes have
        // no lines to keep whole: the eighth chunk starts at byte 91 and leaves 9 bytes in the
        // first file and 4 in the second.
        CaptureWriter writer(file, 100);
        for (int i = 0; i < 25; ++i) {
            const QByteArray chunk(13, char('a' + i));
            all += chunk;
            writer.appendBytes(chunk);
        }
    }
    EXPECT_EQ(readFile(file), all.left(100));
    EXPECT_EQ(readFile(path("c_2.log")), all.mid(100, 100));
    EXPECT_EQ(readFile(path("c_4.log")), all.mid(300));
    EXPECT_FALSE(QFile::exists(path("c_5.log")));
}

TEST_F(CaptureWriterFiles, ALineLongerThanAFileGetsOneOfItsOwn) {
    RespCollection lines;
    lines.addLine(QStringLiteral("short"));
    lines.addLine(QString(500, QLatin1Char('x')));
    lines.addLine(QStringLiteral("after"));
    const QString file = path("c.txt");
    {
        CaptureWriter writer(file, 100);
        // Without timestamps the expected text can be written out. The long line takes 511 bytes
        // with its prefix and line feed, so it exceeds the limit of 100 rather than being cut, and
        // the next line moves on to a third file.
        writer.appendLines(lines.snapshot(), 0, 3, ViewSettings{TimestampFormat::none});
    }
    EXPECT_EQ(readFile(file), "Response: short\n");
    EXPECT_EQ(readFile(path("c_2.txt")), "Response: " + QByteArray(500, 'x') + "\n");
    EXPECT_EQ(readFile(path("c_3.txt")), "Response: after\n");
}

TEST(CaptureWriterNames, NumberGoesBeforeTheExtension) {
    EXPECT_EQ(CaptureWriter::continuationPath("/a/b/x_capture.txt", 2), "/a/b/x_capture_2.txt");
    // The folder has a dot too, which must not be mistaken for the start of the extension.
    EXPECT_EQ(CaptureWriter::continuationPath("/a/b.c/x_capture.log", 12),
              "/a/b.c/x_capture_12.log");
}

TEST_F(CaptureWriterFiles, AFolderThatCannotBeMadeIsReportedWithThePath) {
    // A plain file stands where a folder is needed, so creating the path below it fails.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = path("file/captures/c.txt");
    CaptureWriter writer(file);
    QSignalSpy failed(&writer, &CaptureWriter::failed);
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.at(0).at(0).toString(), file);
    writer.appendBytes("more");
    // Leaves time for a second report to arrive before the count is checked.
    test::spinFor(50);
    EXPECT_EQ(failed.size(), 1);
}

TEST_F(CaptureWriterFiles, AFileRemovedWhileWrittenIsReported) {
    const QString file = path("c.log");
    CaptureWriter writer(file);
    QSignalSpy failed(&writer, &CaptureWriter::failed);
    writer.appendBytes("first");
    // The file must exist with its first bytes before it is removed; otherwise the removal could
    // fail, or the writer could create the file afterwards.
    ASSERT_TRUE(test::waitUntil([&] { return readFile(file) == "first"; }));
    ASSERT_TRUE(QFile::remove(file));
    writer.appendBytes("second");
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.at(0).at(0).toString(), file);
    EXPECT_TRUE(writer.hasFailed());
}

// A full disk, made by a file size limit on this process.
TEST_F(CaptureWriterFiles, AFullDiskIsReportedAndNothingMoreIsWritten) {
    const QString file = path("c.log");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead, so this has to come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit changes, since an unprivileged process cannot raise its hard limit
    // again.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        CaptureWriter writer(file);
        QSignalSpy failed(&writer, &CaptureWriter::failed);
        writer.appendBytes(QByteArray(40, 'a'));
        writer.appendBytes(QByteArray(40, 'b'));
        // Kept in a variable so that the limit is restored before the assertion, which would leave
        // the function on failure.
        const bool reported = failed.wait(5000);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_TRUE(reported);
        EXPECT_EQ(failed.at(0).at(0).toString(), file);
        // There is room again by now, so the absence of these bytes shows that the writer gave up
        // for good after failing.
        writer.appendBytes(QByteArray(40, 'c'));
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    const QByteArray content = readFile(file);
    // Of the 64 bytes allowed, 40 go to the first chunk and the remaining 24 to the start of the
    // second.
    EXPECT_EQ(content, QByteArray(40, 'a') + QByteArray(24, 'b'));
}

}  // namespace
}  // namespace quillon
