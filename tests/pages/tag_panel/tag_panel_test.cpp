// The tag panel on the real main page, offscreen: the "Tags" toggle in the
// filter strip, the summary, the table's sorting and copying, the export and
// the pattern field's error style, fed through the real receive path.
#include "pages/response_pane/tag_panel.h"
#include "core/app_directory.h"
#include "core/registry.h"
#include "pages/main_page.h"
#include "pages/response_pane/response_line_view.h"
#include "pages/response_pane/response_window.h"
#include "pages/response_pane/tag_rate_plot.h"
#include "pages/response_pane/tag_table_model.h"
#include "pages/response_pane/tags_toggle.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "provider/tag_tally_notifier.h"
#include "support/test_env.h"
#include "widgets/default_splitter.h"
#include "widgets/orvanta_app.h"
#include "widgets/split_widget.h"
#include "widgets/theme.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace quillon {
namespace {

// Runs the tag panel on a real main page, over a registry built on a test platform. Bytes passed
// to receive() go through the response data notifier into the tally, and from there into the
// panel's summary, table and plot, which the tests poll until they have caught up. A test calls
// show() and then open(): show() fills in the window and toggle pointers that the other helpers
// use, and open() clicks the toggle so that the panel exists. Two plain tests check the plot
// colours by themselves, and the parameterised ones run once in the light theme and once in the
// dark.
class TagPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests end their lines with a bare '\n', so the receiver has to split on LF before
        // the first bytes arrive.
        registry->read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        // Read for its effect alone; the value is not kept.
        registry->read(connectionProvider);
        data = registry->read(responseDataProvider);
        settings = registry->read(tagSettingsProvider);
    }
    void TearDown() override {
        // The frame and its page were built on a reference to the registry, so they have to go
        // before it does.
        frame.reset();
        registry.reset();
    }

    // Must come before open(), panel() and settled(), which use the pointers found here. A failing
    // ASSERT in this helper ends the helper and not the test that called it.
    void show(QSize size = QSize(1000, 800)) {
        page = new MainPage(*registry);
        frame = std::make_unique<OrvantaApp>(
            *registry, QStringLiteral("Quillon 2"), page,
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        frame->resize(size);
        frame->show();
        frame->activateWindow();
        // Qt gives keyboard focus to widgets of the active window, so the tests that call
        // setFocus() or press Tab depend on this wait.
        ASSERT_TRUE(test::waitUntil([&] { return frame->isActiveWindow(); }));
        window = page->findChild<ResponseWindow*>();
        toggle = page->findChild<TagsToggle*>();
        ASSERT_TRUE(window);
        ASSERT_TRUE(toggle);
    }
    void open() {
        // The click flips the toggle, so this opens the panel from the closed state; with the
        // panel already on show it would close it.
        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->isVisible(); }));
    }
    // Needs show() to have set the window. The result can be null until the panel has been opened,
    // which is why callers that run early test it first.
    TagPanel* panel() const { return window->tagPanel(); }
    TagTallyNotifier* tags() const { return registry->read(tagTallyProvider); }
    // Counted, and the panel has refreshed since.
    bool settled(const QString& summary) {
        // Counting and sorting go on after receive() has returned, so one condition is not enough:
        // no line may be waiting, the summary must read exactly as given, and the table must be in
        // order. Gives up after 20 seconds and returns false.
        return test::waitUntil(
            [&] {
                return tags()->uncountedLines() == 0 && panel()->summary()->text() == summary &&
                       panel()->model()->isSorted();
            },
            20000);
    }
    void receive(const QByteArray& bytes) { data->handleData(bytes); }
    QString storedTagSettings() const {
        // Reads the file afresh at each call, so the tests see what is on disk now. A file that
        // cannot be opened gives an empty string, which then fails the contains() check of the
        // caller.
        QFile f(platform.documents->appDir() + "tag_settings.json");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared ahead of the registry because the registry's initialiser calls platform.platform();
    // members are built in the order they are declared.
    test::TestPlatform platform;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<OrvantaApp> frame;
    // These plain pointers own nothing. The page, window and toggle are set by show() and must not
    // be used once the frame is reset; data and settings come from the registry in SetUp().
    MainPage* page = nullptr;
    ResponseWindow* window = nullptr;
    TagsToggle* toggle = nullptr;
    ResponseDataNotifier* data = nullptr;
    TagSettingsNotifier* settings = nullptr;
};

TEST_F(TagPanelTest, TheToggleShowsAndHidesThePanelAndItIsRemembered) {
    show();
    EXPECT_EQ(toggle->accessibleName(), "Tags");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(panel() && panel()->isVisible());
    // Taken before the panel opens, as the height the views must come back to once it is closed.
    const int fullHeight = window->lineView()->height();

    open();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(settings->settings().panelVisible);
    EXPECT_TRUE(storedTagSettings().contains(R"("panel_visible":true)"))
        << storedTagSettings().toStdString();
    ASSERT_TRUE(window->tagSplit());
    // Below the views, with the stored share of the window.
    ASSERT_TRUE(test::waitUntil([&] { return window->lineView()->height() < fullHeight; }));
    // Both positions are mapped into the window's coordinates so that they can be compared; y
    // grows downwards, so the larger one is lower.
    EXPECT_GT(panel()->mapTo(window, QPoint(0, 0)).y(),
              window->lineView()->mapTo(window, QPoint(0, 0)).y());
    // Fraction 0 belongs to the views and fraction 1 to the panel.
    EXPECT_NEAR(window->tagSplit()->fractions().value(1), TagSettings::kDefaultPanelFraction, 1e-9);

    // The splitter moved by keyboard: the new share is saved.
    window->tagSplit()->splitter(0)->setFocus();
    QTest::keyClick(window->tagSplit()->splitter(0), Qt::Key_Up);
    const double moved = window->tagSplit()->fractions().value(1);
    EXPECT_GT(moved, TagSettings::kDefaultPanelFraction);
    EXPECT_DOUBLE_EQ(settings->settings().panelFraction, moved);

    // Space on the focused toggle closes it; the views take the whole window again.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(settings->settings().panelVisible);
    EXPECT_FALSE(panel()->isVisible());
    // The split exists only while the panel is open, so a pointer to it or to its splitter must be
    // fetched again after the panel has been closed.
    EXPECT_FALSE(window->tagSplit());
    ASSERT_TRUE(test::waitUntil([&] { return window->lineView()->height() == fullHeight; }));

    // A new page over the same settings opens with the panel and its share.
    settings->setPanelVisible(true);
    // The toggle had stored the panel as hidden, so it is set visible again first. The old frame
    // then goes before a second registry is made.
    frame.reset();
    // A new registry on the same platform shares no objects with the first, so the values checked
    // below must have come from the stored settings.
    auto again = std::make_unique<Registry>(platform.platform());
    EXPECT_TRUE(again->read(tagSettingsProvider)->settings().panelVisible);
    EXPECT_DOUBLE_EQ(again->read(tagSettingsProvider)->settings().panelFraction, moved);
}

TEST_F(TagPanelTest, ControlsAreNamedAndReachedWithTabInOrder) {
    show();
    open();
    TagPanel* p = panel();
    EXPECT_EQ(p->patternField()->accessibleName(), "Tag pattern");
    EXPECT_EQ(p->clearButton()->accessibleName(), "Clear tags");
    EXPECT_EQ(p->exportButton()->accessibleName(), "Export tags");
    EXPECT_EQ(p->table()->accessibleName(), "Tags");
    EXPECT_EQ(p->plot()->accessibleName(), "Read rate");
    p->patternField()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return p->patternField()->hasFocus(); }));
    QWidget* expected[] = {p->clearButton(), p->exportButton(), p->table()};
    for (QWidget* next : expected) {
        // The key goes to the widget that has the focus now, so each press carries on from where
        // the last one landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "none");
    }
}

TEST_F(TagPanelTest, SummaryCountsTagsAndReadsAsLinesArrive) {
    show();
    open();
    EXPECT_EQ(panel()->summary()->text(), "0 tags, 0 reads");
    const QByteArray a = "E28011606000020000000001";
    const QByteArray b = "E28011606000020000000002";
    const QByteArray c = "E28011606000020000000003";
    // One round holds three reads, one on the first line and two on the second, so five rounds
    // make 15 reads of 3 tags from 10 lines. Counting lines instead of matches would give 10.
    for (int round = 0; round < 5; ++round) {
        receive(a + " RSSI:-50\n" + b + " " + c + "\n");
    }
    ASSERT_TRUE(settled("3 tags, 15 reads")) << panel()->summary()->text().toStdString();
    EXPECT_EQ(panel()->summary()->accessibleName(), "3 tags, 15 reads");
    // The plot shows the reads of this second and the three new tags.
    qint64 reads = 0;
    qint64 fresh = 0;
    // Summed over every sample, because the reads may fall on both sides of a second's boundary. A
    // tag is new once, so 15 reads still give 3 new tags.
    for (const TagSecond& s : panel()->plot()->samples()) {
        reads += s.reads;
        fresh += s.newTags;
    }
    EXPECT_EQ(reads, 15);
    EXPECT_EQ(fresh, 3);

    // Clear of the response window clears the tally; "Clear tags" only the tally.
    data->clearResponseWindow();
    ASSERT_TRUE(settled("0 tags, 0 reads"));
    receive(a + "\n");
    // The summary has no singular form, and settled() compares the text exactly.
    ASSERT_TRUE(settled("1 tags, 1 reads"));
    QTest::mouseClick(panel()->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(settled("0 tags, 0 reads"));
    EXPECT_EQ(panel()->model()->rowCount(), 0);
    // The received line is still in the collection: the button emptied the tally and left the
    // response data alone.
    EXPECT_EQ(data->fullCollection().size(), 1);
}

TEST_F(TagPanelTest, TableSortsByAnyColumnAndCopiesTheSelectedRows) {
    show();
    open();
    // Checks the model's signals and indexes at every change, and Fatal aborts at the first broken
    // rule. It has to be attached before the data arrives to see the rows go in.
    QAbstractItemModelTester tester(panel()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(tags()->setPattern("T\\w+"));
    // QLineEdit::setText() does not emit textEdited, so the pattern is set on the notifier above
    // and the field is merely brought into line with it.
    panel()->patternField()->setText("T\\w+");
    // Ta stands on three lines, Tc on two and Tb on one: 3 + 2 + 1 = 6 reads, and three different
    // counts, so the order by count has no ties.
    receive("Tb Ta Tc\nTa Tc\nTa\n");
    ASSERT_TRUE(settled("3 tags, 6 reads"));
    QTableView* table = panel()->table();
    TagTableModel* model = panel()->model();
    const auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r) {
            out << model->index(r, c).data().toString();
        }
        return out;
    };
    // By count, most first, until another column is chosen.
    EXPECT_EQ(column(TagTableModel::tagColumn), (QStringList{"Ta", "Tc", "Tb"}));
    EXPECT_EQ(column(TagTableModel::countColumn), (QStringList{"3", "2", "1"}));
    // Each rate is a tenth of the count beside it: 3 reads show as 0.3.
    EXPECT_EQ(column(TagTableModel::rateColumn), (QStringList{"0.3", "0.2", "0.1"}));

    // A click on a header sorts by it; a second click turns the order.
    QHeaderView* header = table->horizontalHeader();
    const auto clickHeader = [&](int section) {
        // The middle of the section keeps the click away from the edges, where a header takes the
        // mouse for resizing. The viewport position allows for sideways scrolling.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(test::waitUntil([&] { return model->isSorted(); }));
    };
    clickHeader(TagTableModel::tagColumn);
    const QStringList ascending = column(TagTableModel::tagColumn);
    clickHeader(TagTableModel::tagColumn);
    const QStringList descending = column(TagTableModel::tagColumn);
    EXPECT_EQ(ascending, (QStringList{"Ta", "Tb", "Tc"}));
    EXPECT_EQ(descending, (QStringList{"Tc", "Tb", "Ta"}));
    EXPECT_EQ(header->sortIndicatorSection(), TagTableModel::tagColumn);

    // Two rows selected with the keyboard, then Control+C.
    table->setFocus();
    // The rows now run Tc, Tb, Ta, so row 0 is Tc and Shift+Down adds Tb.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    // Emptied first, so that text left from before cannot pass for the copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << QApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith("Tc\t2\t")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Tb\t1\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\t0.1")) << lines[1].toStdString();
    // A copied row is five fields parted by tabs, with the tag first, the count second and the
    // rate last.
    EXPECT_EQ(lines[0].split('\t').size(), 5);

    // The selection follows its rows through a new sort.
    clickHeader(TagTableModel::countColumn);
    QStringList selected;
    // selectedRows() gives the indexes of column 0, whose text is the tag. The list is sorted
    // afterwards because the order of selection does not matter here.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        selected << index.data().toString();
    }
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"Tb", "Tc"}));
}

TEST_F(TagPanelTest, ManyTagsAreSortedOffTheLoopAndStayInOrder) {
    show();
    open();
    QAbstractItemModelTester tester(panel()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(tags()->setPattern("K\\d+"));
    // More tags than are sorted in place; K<i> is read i % 7 + 1 times.
    const int keys = TagTableModel::kSortInPlace + 5000;
    QByteArray chunk;
    for (int round = 0; round < 7; ++round) {
        for (int i = 0; i < keys; ++i) {
            // K0 passes in round 0 alone and is read once; K6 passes in rounds 0 to 6 and is read
            // seven times. The reads of one key are thus spread over the whole chunk.
            if (i % 7 >= round) {
                chunk += "K" + QByteArray::number(i) + '\n';
            }
        }
    }
    receive(chunk);
    bool sawWorker = false;
    // A large sort may begin and end between two polls of the wait below, so its finishing signal
    // counts as a sighting too.
    QObject::connect(panel()->model(), &TagTableModel::sorted, [&] {
        sawWorker = sawWorker || panel()->model()->rowCount() > TagTableModel::kSortInPlace;
    });
    ASSERT_TRUE(test::waitUntil(
        [&] {
            sawWorker = sawWorker || panel()->model()->isSorting();
            return tags()->uncountedLines() == 0 && panel()->model()->rowCount() == keys &&
                   panel()->model()->isSorted();
        },
        30000));
    EXPECT_TRUE(sawWorker);
    TagTableModel* model = panel()->model();
    qint64 previous = std::numeric_limits<qint64>::max();
    // Looks at every 97th row, enough to catch a wrong order without reading them all. Each count
    // is checked against the row sampled before it and against the key itself: K10 must show 10 %
    // 7 + 1 = 4.
    for (int r = 0; r < model->rowCount(); r += 97) {
        const qint64 count = model->text(r, TagTableModel::countColumn).toLongLong();
        EXPECT_LE(count, previous) << "row " << r;
        previous = count;
        const int key = model->text(r, TagTableModel::tagColumn).mid(1).toInt();
        EXPECT_EQ(count, key % 7 + 1) << "row " << r;
    }
}

// More tags than are sorted in place: their keys are copied out in slices
// while lines go on arriving, and the selection, the order and a change of
// column all come through as with a few tags.
TEST_F(TagPanelTest, ASelectedTagKeepsItsSelectionThroughSortsOfManyTags) {
    show();
    open();
    QAbstractItemModelTester tester(panel()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(tags()->setPattern("K\\d+"));
    TagTableModel* model = panel()->model();
    QTableView* table = panel()->table();
    const int keys = TagTableModel::kSortInPlace + 5000;
    QByteArray chunk;
    for (int i = 0; i < keys; ++i) {
        chunk += "K" + QByteArray::number(i) + '\n';
    }
    receive(chunk);
    // Like settled(), but goes by the number of rows instead of the summary text, and allows 30
    // seconds for the larger sorts.
    const auto settledRows = [&](int rows) {
        return test::waitUntil(
            [&] {
                return tags()->uncountedLines() == 0 && model->rowCount() == rows &&
                       model->isSorted();
            },
            30000);
    };
    ASSERT_TRUE(settledRows(keys));
    int row = -1;
    // The row stays at -1 until the tag is found, which also ends the loop. K12345 exists only
    // while there are more than 12345 keys, and the ASSERT below stops the test if there are not.
    for (int r = 0; r < model->rowCount() && row < 0; ++r) {
        row = model->text(r, TagTableModel::tagColumn) == "K12345" ? r : -1;
    }
    ASSERT_GE(row, 0);
    table->selectRow(row);

    // K12345 read five times more and a new tag: K12345 moves to the top,
    // the new tag joins the order.
    bool sawWorker = false;
    // Ties the connection to this scope: when the context is destroyed the lambda is disconnected,
    // and that happens before sawWorker, declared earlier, is gone.
    QObject context;
    QObject::connect(model, &TagTableModel::sorted, &context, [&] {
        sawWorker = sawWorker || model->rowCount() > TagTableModel::kSortInPlace;
    });
    // K12345 goes from 1 read to 6 and every other tag stays at 1, so its place at the top is
    // certain. The new tag makes the row count keys + 1.
    receive("K12345 K12345 K12345 K12345 K12345\nK99999999\n");
    ASSERT_TRUE(settledRows(keys + 1));
    EXPECT_TRUE(sawWorker);
    const auto selectedTags = [&] {
        QStringList selected;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            selected << model->text(index.row(), TagTableModel::tagColumn);
        }
        return selected;
    };
    EXPECT_EQ(selectedTags(), QStringList{"K12345"});
    EXPECT_EQ(model->text(0, TagTableModel::tagColumn), "K12345");
    EXPECT_EQ(model->text(0, TagTableModel::countColumn), "6");
    // By count, most first; equal counts by tag, last first.
    for (int r = 1; r < model->rowCount(); ++r) {
        ASSERT_EQ(model->text(r, TagTableModel::countColumn), "1") << "row " << r;
        // Row 1 has no equal above it, since row 0 has a count of 6. Tags compare as text and not
        // as numbers, so K9 stands above K10 here.
        ASSERT_TRUE(r == 1 || model->text(r - 1, TagTableModel::tagColumn) >
                                  model->text(r, TagTableModel::tagColumn))
            << "row " << r;
    }

    // A click on "Tag" while a sort is under way: the rows end up by tag.
    const auto startSort = [&] {
        // The new line must be counted first, or the refresh would find nothing changed to sort.
        ASSERT_TRUE(test::waitUntil([&] { return tags()->uncountedLines() == 0; }));
        // The model takes its time in microseconds, hence the factor of 1000. Calling refresh() by
        // hand fixes the moment the sort begins, and with this many rows it is still running when
        // the call returns.
        model->refresh(QDateTime::currentMSecsSinceEpoch() * 1000);
        ASSERT_TRUE(model->isSorting());
    };
    // K7 is already in the table, so this changes a count and leaves the number of rows at keys +
    // 1.
    receive("K7\n");
    startSort();
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(TagTableModel::tagColumn) + 5,
                             header->height() / 2));
    ASSERT_TRUE(settledRows(keys + 1));
    EXPECT_EQ(model->sortColumn(), TagTableModel::tagColumn);
    QStringList byTag;
    for (int r = 0; r < model->rowCount(); ++r) {
        byTag << model->text(r, TagTableModel::tagColumn);
    }
    QStringList expected = byTag;
    std::sort(expected.begin(), expected.end());
    // The test does not fix which way the click sorts; it takes the direction from the model and
    // turns the expected list to match.
    if (model->sortOrder() == Qt::DescendingOrder) {
        std::reverse(expected.begin(), expected.end());
    }
    EXPECT_EQ(byTag, expected);
    EXPECT_EQ(selectedTags(), QStringList{"K12345"});

    // Emptied while a sort is under way: no rows, and in order.
    receive("K8\n");
    startSort();
    tags()->clearTags();
    // The rows are gone at once, with no wait. The wait that follows shows that the sort under way
    // does not bring them back.
    EXPECT_EQ(model->rowCount(), 0);
    ASSERT_TRUE(settledRows(0));
    // A fresh tag after the clear shows that the abandoned sort has not blocked later ones.
    receive("K1\n");
    ASSERT_TRUE(settledRows(1));
    EXPECT_EQ(model->text(0, TagTableModel::tagColumn), "K1");
}

TEST_F(TagPanelTest, ExportTagsWritesTheCsvIntoTheChosenFolder) {
    show();
    open();
    receive("E28011606000020000000001\nE28011606000020000000001\n");
    ASSERT_TRUE(settled("1 tags, 2 reads"));
    const QString folder = platform.documents->path() + "/exports";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Queued before the click, because the export asks for its folder through this dialog.
    platform.dialogs->folderAnswers.push_back(folder);
    QTest::mouseClick(panel()->exportButton(), Qt::LeftButton);
    QStringList files;
    ASSERT_TRUE(test::waitUntil([&] {
        files = QDir(folder).entryList({"*_tags.csv"}, QDir::Files);
        return files.size() == 1;
    }));
    QFile file(folder + "/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // The header, one tag and the empty piece after the last newline make three.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "tag,count,first_seen,last_seen");
    EXPECT_TRUE(rows[1].startsWith("E28011606000020000000001,2,")) << rows[1].toStdString();
}

// WCAG 2 contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b) {
    // Turns an sRGB component between 0 and 1 into linear light, as the luminance weights below
    // apply to linear values.
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. Black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TagPlotColours, ContrastRatioFollowsTheWcagFormula) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // The figures the old plot colours were measured at.
    EXPECT_NEAR(contrastRatio(QColor(0xFF1565A8), QColor(0xFF3D494E)), 1.53, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0xFFF59E0B), Qt::white), 2.15, 0.01);
}

TEST(TagPlotColours, EachLineStandsOutFromTheGroundByAtLeastThreeToOne) {
    const std::pair<const char*, const Theme&> themes[] = {{"light", lightTheme()},
                                                           {"dark", darkTheme()}};
    for (const auto& [label, theme] : themes) {
        const PlotColours c = plotColours(theme);
        // contrastRatio() ignores alpha, so its result holds for opaque colours alone; the line
        // colours are checked for the same reason.
        ASSERT_EQ(c.background.alpha(), 255) << label;
        const std::pair<const char*, QColor> lines[] = {{"reads/s", c.reads},
                                                        {"new tags/s", c.newTags}};
        for (const auto& [name, colour] : lines) {
            ASSERT_EQ(colour.alpha(), 255) << label << " " << name;
            EXPECT_GE(contrastRatio(colour, c.background), 3.0) << label << " " << name;
        }
        // Two lines a person tells apart, not two shades of one.
        EXPECT_GE(std::abs(c.reads.hslHue() - c.newTags.hslHue()), 60) << label;
    }
}

// In either theme, at the smallest window size.
class TagPanelThemeTest : public TagPanelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TagPanelThemeTest, APatternThatDoesNotCompileShowsTheErrorStyle) {
    // Set before show(), so that the page is built with the theme under test.
    platform.systemDark = GetParam();
    show(QSize(400, 400));
    open();
    QLineEdit* field = panel()->patternField();
    EXPECT_EQ(field->text(), "[0-9A-Fa-f]{24,}");
    const QColor error = themeOf(field).errorText;  // the error colour that reads on the card
    const auto errorPixels = [&] {
        const QImage image = field->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Counts exact matches only, so blended pixels at the edges of letters are left
                // out. The zero measured before the typing shows that the colour comes from the
                // error style.
                n += image.pixelColor(x, y).rgb() == error.rgb() ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_FALSE(panel()->showsPatternError());
    EXPECT_EQ(errorPixels(), 0);

    field->setFocus();
    field->selectAll();
    // The keys arrive one by one, so the field passes through E, EP, EPC and EPC=, which all
    // compile, before the open bracket makes it invalid. That is why EPC= is the pattern left in
    // force.
    QTest::keyClicks(field, "EPC=(");
    EXPECT_TRUE(panel()->showsPatternError());
    EXPECT_GT(errorPixels(), field->width());  // the underline
    // The last pattern that compiled stays in force, on disk too.
    EXPECT_EQ(tags()->tally().pattern(), "EPC=");
    EXPECT_TRUE(storedTagSettings().contains(R"("pattern":"EPC=")"));

    // Typed on after EPC=( so the pattern stays broken until the closing bracket completes it.
    QTest::keyClicks(field, "\\w+)");
    EXPECT_FALSE(panel()->showsPatternError());
    EXPECT_EQ(tags()->tally().pattern(), "EPC=(\\w+)");
    EXPECT_EQ(errorPixels(), 0);
}

TEST_P(TagPanelThemeTest, APatternThatDoesNotCompileSaysWhyInWordsAScreenReaderGets) {
    platform.systemDark = GetParam();
    show(QSize(400, 400));
    open();
    QLineEdit* field = panel()->patternField();
    QLabel* why = panel()->patternError();
    const auto description = [&] {
        // Asks through the accessibility interface, as a screen reader does, and not through the
        // widget's own property. A field without an interface gives a text that cannot equal the
        // label's.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
        return a ? a->text(QAccessible::Description) : QString("no accessible");
    };
    EXPECT_FALSE(why->isVisible());
    EXPECT_FALSE(description().startsWith("Not in force")) << description().toStdString();

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "EPC=(");
    ASSERT_TRUE(test::waitUntil([&] { return why->isVisible(); }));
    EXPECT_TRUE(why->text().startsWith("Not in force: ")) << why->text().toStdString();
    // The label, the notifier and the accessible description must all carry the same words.
    EXPECT_EQ(why->text(), TagTallyNotifier::patternError("EPC=("));
    EXPECT_EQ(description(), why->text());
    // Readable where it stands: inside the panel, not cut off at its right edge.
    EXPECT_LE(why->mapTo(panel(), QPoint(why->width(), 0)).x(), panel()->width());
    // The label must be at least as tall as its text needs when wrapped to its present width, or
    // the last lines would be cut off.
    EXPECT_GE(why->height(), why->heightForWidth(why->width()));

    QTest::keyClicks(field, "\\w+)");
    ASSERT_TRUE(test::waitUntil([&] { return !why->isVisible(); }));
    EXPECT_EQ(field->accessibleDescription(), "");
    // Tests the opening words and not for an empty text, since Qt may answer with the tooltip when
    // no description is set.
    EXPECT_FALSE(description().startsWith("Not in force")) << description().toStdString();
}

TEST_P(TagPanelThemeTest, ThePlotDrawsItsLinesInTheThemesPlotColours) {
    platform.systemDark = GetParam();
    show();
    open();
    TagRatePlot* plot = panel()->plot();
    std::array<TagSecond, TagTally::kPlotSeconds> samples{};
    for (int k = 0; k < TagTally::kPlotSeconds; ++k) {
        // Reads run from 10 to 70 in steps of 10 and new tags from 0 to 2. For k = 8 that gives 20
        // reads and 2 new tags, so both lines move up and down across the plot.
        samples[std::size_t(k)] = TagSecond{10 + (k % 7) * 10, k % 3};
    }
    plot->setSamples(samples);  // grabbed at once: no refresh comes between
    const Theme& theme = themeOf(plot);
    const QImage image = plot->grab().toImage();
    const auto pixels = [&](const QColor& colour) {
        int n = 0;
        // Below the legend, whose swatches have these colours too.
        for (int y = plot->fontMetrics().height() + 6; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
            }
        }
        return n;
    };
    const PlotColours colours = plotColours(theme);
    // A tenth of the width is a low bar on purpose: smoothed edges blend with the ground and do
    // not match the colour exactly.
    EXPECT_GT(pixels(colours.reads), plot->width() / 10);
    EXPECT_GT(pixels(colours.newTags), plot->width() / 10);
    EXPECT_EQ(image.pixelColor(image.width() / 2, 1).rgb(), colours.background.rgb());
}

// The flag goes into systemDark, and the name shown for each run follows it: false is Light and
// true is Dark.
INSTANTIATE_TEST_SUITE_P(Themes, TagPanelThemeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quillon
