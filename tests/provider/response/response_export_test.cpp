/*
 * Checks the text export from rendering to the finished file. Fixed samples pin the exact output,
 * and random collections are compared with a slow, simple renderer kept here, once for the text in
 * memory and once for the file written from a snapshot. The remaining tests cover the local-time
 * file name and how writing replaces, or on failure keeps, an earlier file. Times are built from
 * local wall-clock values, so the expected stamps hold in whatever time zone the tests run.
 */
#include "provider/response_export.h"
#include "core/file_io.h"
#include "model/resp_collection.h"
#include "provider/line_renderer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>

#include <sys/resource.h>

namespace quillon {
namespace {

// QTime stops at milliseconds, so the microseconds are added after the conversion: 42 and 123 give
// a fraction of .042123 seconds.
qint64 localMicros(int h, int m, int s, int ms, int us) {
    const QDateTime t(QDate(2024, 3, 5), QTime(h, m, s, ms), Qt::LocalTime);
    return t.toMSecsSinceEpoch() * 1000 + us;
}

const qint64 kT0 = localMicros(9, 5, 7, 42, 123);

// A command, a received line with CR, LF, the marker byte and a Latin-1
// letter, and an empty line cut by the time-out.
RespCollection sample() {
    RespCollection c;
    c.append(RespLine(LineEnding::cr, "AT", true, kT0));
    // 1500 µs after kT0 is 43.623 ms into the second, and the expected stamp is 043: stamps are
    // cut, not rounded. The CR and LF inside the data belong to the line; only the CRLF given as
    // its ending is the separator.
    c.append(RespLine(LineEnding::crlf, QByteArray("O\rK\n\xB3x\xE9"), false, kT0 + 1500));
    c.append(RespLine(LineEnding::none, QByteArray(), false, kT0 + 1'000'000));
    return c;
}

ViewSettings view(TimestampFormat ts, bool hex, bool endings, bool showCommands = false) {
    ViewSettings s;
    s.tsFormat = ts;
    s.rxAsHex = hex;
    s.showLineEndings = endings;
    s.showCommands = showCommands;
    return s;
}

// ---- Content ----

struct ContentCase {
    const char* name;
    ViewSettings settings;
    QByteArray expected;
};

// GoogleTest registers the parameterised cases under "Table/ExportContentTest", so the plain tests
// below can use the same suite name without a clash.
class ExportContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ExportContentTest, RendersEveryLine) {
    EXPECT_EQ(renderExport(sample(), GetParam().settings), GetParam().expected);
}

// Computed at run time because kT0 depends on the time zone. It must stay below kT0, since globals
// in one source file are initialised in order.
const QByteArray kMs = QByteArray::number(kT0 / 1000);
using TF = TimestampFormat;

// Entries are joined by a newline with none after the last, so the empty third line ends right
// after its label and stamp. Text mode drops the 0xB3 byte and writes 0xE9 as the UTF-8 pair C3
// A9, while hexadecimal keeps both as received. The separator appears only when endings are shown,
// but a CR or LF inside the data always does in some form.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportContentTest,
    ::testing::Values(ContentCase{"TextPlainNoStamp", view(TF::none, false, false),
                                  "Command: AT\nResponse: O\nK\nx\xC3\xA9\nResponse: "},
                      ContentCase{"CommandsHiddenInViewStillExported",
                                  view(TF::none, false, false, false),
                                  "Command: AT\nResponse: O\nK\nx\xC3\xA9\nResponse: "},
                      ContentCase{"TextWithEndings", view(TF::hhmmss, false, true, true),
                                  "Command: 09:05:07  AT<CR>\n"
                                  "Response: 09:05:07  O<CR>\nK<LF>\nx\xC3\xA9<CR><LF>\n"
                                  "Response: 09:05:08  "},
                      ContentCase{"HexWithEndingsAndMillis", view(TF::hhmmssSSS, true, true),
                                  "Command: 09:05:07:042  41 54 0D\n"
                                  "Response: 09:05:07:043  4F 0D 4B 0A B3 78 E9 0D 0A\n"
                                  "Response: 09:05:08:042  "},
                      ContentCase{"HexEpochMillis", view(TF::ms, true, false),
                                  "Command: " + kMs +
                                      "  41 54\nResponse: " + QByteArray::number(kT0 / 1000 + 1) +
                                      "  4F 0D 4B 0A B3 78 E9\nResponse: " +
                                      QByteArray::number(kT0 / 1000 + 1000) + "  "}),
    [](const auto& info) { return std::string(info.param.name); });

// The same text built the plain way, one QString per line.
QByteArray reference(const RespCollection& c, const ViewSettings& s) {
    QStringList entries;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const RespLine line = c.at(i);
        QString entry = line.isCommand() ? "Command: " : "Response: ";
        if (s.tsFormat != TimestampFormat::none) {
            entry += line.getTimeStamp(s.tsFormat) + "  ";
        }
        entry += shownLineText(line.data(), s.rxAsHex, s.showLineEndings);
        // shownLineText sees only the line's data, so the separator that ended the line has to be
        // added here.
        if (s.showLineEndings) {
            entry += line.getLineEnding(s.rxAsHex);
        }
        entries << entry;
    }
    return entries.join('\n').toUtf8();
}

TEST(ExportContentTest, EqualsPlainRenderingForEveryCombination) {
    // The fixed seed makes every run of one build use the same data, so a failure can be repeated.
    std::mt19937 rng(7);
    RespCollection c;
    const LineEnding endings[] = {LineEnding::none, LineEnding::lf, LineEnding::cr,
                                  LineEnding::crlf};
    qint64 t = kT0;
    for (int i = 0; i < 400; ++i) {
        QByteArray line;
        const int len = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < len; ++k) {
            line.append(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
        }
        t += std::uniform_int_distribution<qint64>(0, 900'000)(rng);
        // The cycles of 4 and 3 share no factor, so within 12 lines each ending occurs on both
        // commands and responses. LineEnding::none, for example, falls on a command at i = 0 and
        // on a response at i = 4.
        c.append(RespLine(endings[i % 4], line, i % 3 == 0, t));
    }
    for (TF ts : {TF::none, TF::hhmmss, TF::hhmmssSSS, TF::ms}) {
        for (bool hex : {false, true}) {
            for (bool shown : {false, true}) {
                const ViewSettings s = view(ts, hex, shown);
                EXPECT_EQ(renderExport(c, s), reference(c, s))
                    << int(ts) << " hex " << hex << " endings " << shown;
            }
        }
    }
}

// Written piece by piece, the file must read exactly as the whole text: lines
// that straddle pieces, lines longer than a piece, stamps across seconds.
TEST(ExportContentTest, FileWrittenInPiecesEqualsPlainRendering) {
    std::mt19937 rng(11);
    RespCollection c;
    qint64 t = kT0;
    for (int i = 0; i < 30'000; ++i) {
        QByteArray line;
        // Mostly short lines; now and then one far longer than a piece.
        const int len =
            i % 9'000 == 4'500 ? 700'000 : std::uniform_int_distribution<int>(0, 60)(rng);
        for (int k = 0; k < len; ++k) {
            line.append(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
        }
        t += std::uniform_int_distribution<qint64>(0, 90'000)(rng);
        c.append(RespLine(i % 2 ? LineEnding::crlf : LineEnding::lf, line, i % 50 == 0, t));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("pieces_rx-data.txt");
    // All three exports go to the same path, so each after the first also has to replace a longer
    // or shorter file completely.
    for (const ViewSettings& s : {view(TF::hhmmssSSS, true, true), view(TF::hhmmss, false, true),
                                  view(TF::ms, false, false)}) {
        const QByteArray expected = reference(c, s);
        // Guards the test itself: a text of 4 MiB or less might no longer exercise writing in many
        // pieces.
        ASSERT_GT(expected.size(), 4 << 20);
        ASSERT_EQ(exportToFile(path, c.snapshot(), s), std::nullopt);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        ASSERT_EQ(written.size(), expected.size()) << int(s.tsFormat);
        // Compared as a bool so that a failure does not print megabytes of content; the size check
        // above gives the first hint.
        EXPECT_TRUE(written == expected) << "content differs, format " << int(s.tsFormat);
    }
}

// A snapshot is what the collection held when it was taken, even after the
// collection grew or was cleared.
TEST(ExportContentTest, SnapshotKeepsItsLinesThroughGrowthAndClear) {
    RespCollection c;
    for (int i = 0; i < 5000; ++i) {
        c.addLine(QString::number(i), LineEnding::none);
    }
    const RespSnapshot taken = c.snapshot();
    const QByteArray before = renderExport(taken, view(TF::none, false, false));
    for (int i = 0; i < 5000; ++i) {
        c.addLine(QStringLiteral("later"), LineEnding::none);
    }
    EXPECT_EQ(renderExport(taken, view(TF::none, false, false)), before);
    c.clear();
    // The new line takes index 0 again, so a snapshot that still looked into the live collection
    // would show it in place of "0".
    c.addLine(QStringLiteral("after the clear"), LineEnding::none);
    ASSERT_EQ(taken.size(), 5000);
    EXPECT_EQ(taken.record(4999).bytes(), "4999");
    EXPECT_EQ(renderExport(taken, view(TF::none, false, false)), before);
}

TEST(ExportContentTest, WritesAllLinesBeyondTheResponseLimit) {
    RespCollection c;
    for (int i = 1; i <= 1500; ++i) {
        c.addLine(QString::number(i), LineEnding::cr);
    }
    ViewSettings s = view(TF::none, false, false);
    s.responseLimit = 1000;
    // With no newline after the last entry, the split gives exactly one element per line. Were the
    // limit applied, there would be 1000.
    const QList<QByteArray> lines = renderExport(c, s).split('\n');
    ASSERT_EQ(lines.size(), 1500);
    EXPECT_EQ(lines.front(), "Response: 1");
    EXPECT_EQ(lines.back(), "Response: 1500");
}

// ---- File name ----

struct NameCase {
    const char* name;
    qint64 micros;
    QString expected;
};

class ExportFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportFileNameTest, LocalIsoTime) {
    const std::chrono::system_clock::time_point now{std::chrono::microseconds(GetParam().micros)};
    EXPECT_EQ(exportFileName(now), GetParam().expected);
}

// The fraction has three digits when the microseconds are zero and six otherwise, padded so that 5
// µs after 42 ms reads 042005. A whole second still keeps its .000.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportFileNameTest,
    ::testing::Values(NameCase{"WithMicros", localMicros(9, 5, 7, 42, 123),
                               "2024-03-05T09:05:07.042123_rx-data.txt"},
                      NameCase{"SmallMicrosPadded", localMicros(9, 5, 7, 42, 5),
                               "2024-03-05T09:05:07.042005_rx-data.txt"},
                      NameCase{"ZeroMicrosLeftOut", localMicros(9, 5, 7, 42, 0),
                               "2024-03-05T09:05:07.042_rx-data.txt"},
                      NameCase{"WholeSecond", localMicros(23, 59, 59, 0, 0),
                               "2024-03-05T23:59:59.000_rx-data.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Writing ----

QByteArray readAll(const QString& path) {
    // The marker text keeps a missing or unreadable file from passing as an empty one, which
    // matters where empty content is expected.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(ExportWriteTest, EmptyCollectionWritesEmptyFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a_rx-data.txt");
    // Starts with content in place, so an export of nothing has to replace the old text and not
    // merely skip the write.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier content");
    old.close();

    const QByteArray content = renderExport(RespCollection(), ViewSettings{});
    EXPECT_TRUE(content.isEmpty());
    EXPECT_EQ(writeFileAtomic(path, content), std::nullopt);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readAll(path), QByteArray());
}

TEST(ExportWriteTest, TargetFolderIsAFileFailsCleanly) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath("folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
    file.close();

    EXPECT_NE(writeFileAtomic(blocker + "/x_rx-data.txt", renderExport(sample(), ViewSettings{})),
              std::nullopt);
    EXPECT_EQ(readAll(blocker), "not a folder");
    // Folders are listed too, so anything created beside the blocker, file or folder, fails the
    // test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"folder"});
}

// Lowers the file size limit for the test, so a write fails part way even
// for root, and restores it afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write returns an error that the code under test can report.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_saved);
        rlimit limit = _saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        _ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_saved); }
    bool ok() const { return _ok; }

private:
    rlimit _saved{};
    bool _ok = false;
};

TEST(ExportWriteTest, FailedWriteKeepsEarlierFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("b_rx-data.txt");
    ASSERT_EQ(writeFileAtomic(path, "earlier export"), std::nullopt);

    RespCollection c;
    for (int i = 0; i < 5000; ++i) {
        c.addLine(QStringLiteral("line %1 with some text").arg(i), LineEnding::cr);
    }
    const QByteArray content = renderExport(c, ViewSettings{});
    // Makes sure the content is far above the 4096 bytes allowed below, so the write cannot
    // succeed.
    ASSERT_GT(content.size(), 64 * 1024);
    std::optional<QString> error;
    std::optional<QString> streamed;
    {
        // The limit holds only inside this block, so the checks after it read files and report
        // under the normal limit. Leaving through the skip restores it as well.
        FileSizeLimit limit(4096);
        if (!limit.ok()) {
            GTEST_SKIP() << "cannot lower the file size limit";
        }
        error = writeFileAtomic(path, content);
        // Both ways of writing are tried against the same earlier file, so neither may damage it
        // or leave something behind.
        streamed = exportToFile(path, c.snapshot(), ViewSettings{});
    }
    EXPECT_NE(error, std::nullopt);
    EXPECT_NE(streamed, std::nullopt);
    EXPECT_EQ(readAll(path), "earlier export");
    // Hidden files are included because a temporary file may have a name starting with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"b_rx-data.txt"});
}

}  // namespace
}  // namespace quillon
