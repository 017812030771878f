/*
 * Checks the store call that replaces a range of a command file's lines: the payloads and line
 * numbers that result, the changed flag and the pending auto-save. The fixture saves a four-line
 * file while auto-save is off and switches it on afterwards, so a test starts with nothing changed
 * and nothing pending. A splice that alters no payload, or whose range does not fit, is expected
 * to leave the file as it was.
 */
#include "support/commands_fixture.h"

namespace quillon::test {
namespace {

std::vector<CmdLine> numbered(std::initializer_list<const char*> payloads, qint64 from = 1) {
    std::vector<CmdLine> lines;
    for (const char* p : payloads) {
        lines.push_back(CmdLine{from++, QByteArray(p)});
    }
    return lines;
}

// Dereferences cmdLines, so the file must have lines loaded; a newly added file has none.
QList<QByteArray> payloadsOf(const CommandFile& file) {
    QList<QByteArray> out;
    for (const CmdLine& l : *file.cmdLines) {
        out.append(l.payload);
    }
    return out;
}

QList<qint64> numbersOf(const CommandFile& file) {
    QList<qint64> out;
    for (const CmdLine& l : *file.cmdLines) {
        out.append(l.lineNo);
    }
    return out;
}

class LineSplice : public CommandsFixture {
protected:
    void SetUp() override {
        start();
        settings->changeAutoSave(false);  // no delay pending from the set-up
        file = store->selectedFile();
        store->changeFileCmdLines(file, numbered({"a", "b", "c", "d"}));
        ASSERT_TRUE(store->saveFile(file));
        ASSERT_FALSE(file->changed);
        settings->changeAutoSave(true);
    }
    std::shared_ptr<CommandFile> file;
};

TEST_F(LineSplice, AnEditThatKeepsThePayloadsChangesNothing) {
    int notified = 0;
    QObject::connect(store, &Notifier::changed, [&] { ++notified; });
    // Index 1 with two lines removed covers b and c, and the replacement has the same payloads and
    // the numbers 2 and 3.
    EXPECT_TRUE(store->spliceFileCmdLines(file, 1, 2, numbered({"b", "c"}, 2)));
    EXPECT_FALSE(file->changed);
    EXPECT_FALSE(store->autoSavePending());
    EXPECT_EQ(notified, 0);
}

TEST_F(LineSplice, ReplacesInsertsAndRemovesLinesAndRenumbersTheRest) {
    struct Case {
        const char* name;
        qsizetype first, removed;
        std::vector<CmdLine> lines;
        QList<QByteArray> payloads;
    } cases[] = {
        {"one line edited", 2, 1, numbered({"C"}, 3), {"a", "b", "C", "d"}},
        {"a line split in two", 1, 1, numbered({"b1", "b2"}, 2), {"a", "b1", "b2", "c", "d"}},
        {"two lines joined", 0, 2, numbered({"ab"}), {"ab", "c", "d"}},
        {"lines added at the end",
         3,
         1,
         numbered({"d", "e", "f"}, 4),
         {"a", "b", "c", "d", "e", "f"}},
        {"everything replaced by one empty line", 0, 4, numbered({""}), {""}},
    };
    for (auto& c : cases) {
        // The lines are set directly, not through the store, so one case does not build on the
        // result of another.
        file->cmdLines = numbered({"a", "b", "c", "d"});
        file->changed = false;
        ASSERT_TRUE(store->spliceFileCmdLines(file, c.first, c.removed, c.lines)) << c.name;
        EXPECT_EQ(payloadsOf(*file), c.payloads) << c.name;
        QList<qint64> expected;
        // Numbers must run from 1 without gaps: once b is split in two, c and d move from 3 and 4
        // to 4 and 5.
        for (qint64 i = 1; i <= c.payloads.size(); ++i) {
            expected.append(i);
        }
        EXPECT_EQ(numbersOf(*file), expected) << c.name;
        EXPECT_TRUE(file->changed) << c.name;
        EXPECT_TRUE(store->autoSavePending()) << c.name;
    }
}

TEST_F(LineSplice, ARangeOutsideTheLinesIsRefusedAndChangesNothing) {
    // Starting at 3 and removing 2 would end at 5, past the four lines.
    EXPECT_FALSE(store->spliceFileCmdLines(file, 3, 2, numbered({"x"})));
    EXPECT_FALSE(store->spliceFileCmdLines(file, -1, 1, numbered({"x"})));
    EXPECT_EQ(payloadsOf(*file), (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_FALSE(file->changed);

    // A new file has null cmdLines; the refusal must not create a list for it either.
    store->addFile("Fresh");
    const auto fresh = store->selectedFile();
    ASSERT_FALSE(fresh->cmdLines);
    EXPECT_FALSE(store->spliceFileCmdLines(fresh, 0, 1, numbered({"x"})));
    EXPECT_FALSE(fresh->cmdLines);
    EXPECT_FALSE(fresh->changed);
}

}  // namespace
}  // namespace quillon::test
