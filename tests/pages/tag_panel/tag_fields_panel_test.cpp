// The tag panel with a pattern of named groups, on the real main page,
// offscreen: a column per field with its figures, sorting by a field with
// numbers as numbers and the selection kept on its tag, the plot and the
// summary split by a field's values and the choice stored in a file of its
// own, and the reasons a pattern's groups are refused.
#include "core/app_directory.h"
#include "core/registry.h"
#include "pages/main_page.h"
#include "pages/response_pane/response_window.h"
#include "pages/response_pane/tag_panel.h"
#include "pages/response_pane/tag_rate_plot.h"
#include "pages/response_pane/tag_table_model.h"
#include "pages/response_pane/tags_toggle.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/tag_plot_settings_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "provider/tag_tally_notifier.h"
#include "support/test_env.h"
#include "widgets/orvanta_app.h"
#include "widgets/theme.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

// The ANT part is optional as a whole: "Td RSSI=n/a" gives the tag Td and the rssi n/a, and leaves
// ant without a value. rssi takes whatever is not a space, so it can hold text as well as numbers.
const QString kReader = QStringLiteral("(?<tag>T\\w+) RSSI=(?<rssi>\\S+)(?: ANT=(?<ant>\\w+))?");

// Runs the main page on a registry over a test platform, without a device: bytes are handed
// straight to the response data. A test calls show(), puts a pattern in force with typePattern(),
// feeds lines with receive() and waits with settled() before it reads the table, the plot or the
// summary.
class TagFieldsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test data ends its lines with \n, so the receiver has to split there.
        registry->read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        registry->read(connectionProvider);
        data = registry->read(responseDataProvider);
    }
    // The widgets were built on a reference to the registry, so they have to be gone before it is.
    void TearDown() override {
        frame.reset();
        registry.reset();
    }
    // Not part of SetUp(), so that a test can change providers before the page is built, as the
    // one with a split field chosen beforehand does. The panel is made visible in the settings
    // first, and the wait at the end relies on that.
    void show(QSize size = QSize(1200, 800)) {
        registry->read(tagSettingsProvider)->setPanelVisible(true);
        page = new MainPage(*registry);
        frame = std::make_unique<OrvantaApp>(
            *registry, QStringLiteral("Quillon 2"), page,
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        frame->resize(size);
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return frame->isActiveWindow(); }));
        window = page->findChild<ResponseWindow*>();
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->isVisible(); }));
    }
    TagPanel* panel() const { return window->tagPanel(); }
    TagTableModel* model() const { return panel()->model(); }
    TagTallyNotifier* tags() const { return registry->read(tagTallyProvider); }
    // At once, as a paste: no part of it is put in force on the way.
    void typePattern(const QString& pattern) {
        QLineEdit* field = panel()->patternField();
        field->setText(pattern);
        // setText() does not emit textEdited, the signal for changes made by the user, so it is
        // emitted by hand.
        emit field->textEdited(pattern);
    }
    void receive(const QByteArray& bytes) { data->handleData(bytes); }
    // Waits until the lines are counted, the summary says so and the rows are in order; checking
    // just one could read a table that is still changing. The accessible name is compared because
    // the visible text may be broken over several lines in a narrow window.
    bool settled(const QString& summary) {
        return test::waitUntil(
            [&] {
                return tags()->uncountedLines() == 0 &&
                       panel()->summary()->accessibleName() == summary && model()->isSorted();
            },
            20000);
    }
    // Gives the column's texts from the top row down, in the model's present order, so a
    // comparison checks values and sorting together.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r) {
            out << model()->index(r, c).data().toString();
        }
        return out;
    }
    // Sorting may finish later, off the event loop, so rows are safe to compare only after
    // isSorted().
    void sortBy(int section, Qt::SortOrder order) {
        panel()->table()->sortByColumn(section, order);
        ASSERT_TRUE(test::waitUntil([&] { return model()->isSorted(); }));
    }
    // A file that cannot be opened reads as empty. The name is appended straight to appDir(), with
    // no separator between them.
    QByteArray stored(const char* name) const {
        QFile f(platform.documents->appDir() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are built from top to bottom: the registry's initialiser already uses the platform,
    // so the platform has to stand above it.
    test::TestPlatform platform;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<OrvantaApp> frame;
    MainPage* page = nullptr;
    ResponseWindow* window = nullptr;
    ResponseDataNotifier* data = nullptr;
};

TEST_F(TagFieldsPanelTest, EachFieldIsAColumnSortedWithNumbersAsNumbers) {
    show();
    // Ends the program at the first model signal or index that breaks Qt's rules, so the inserts,
    // moves and column changes below are checked as they happen. It is local to the test and gone
    // before TearDown() destroys the model.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    typePattern(kReader);
    ASSERT_EQ(tags()->tally().pattern(), kReader);
    // The group named tag identifies the row and gets no column of its own; rssi and ant do, after
    // the fixed columns and in the pattern's order.
    ASSERT_EQ(model()->columnCount(), TagTableModel::kFixedColumns + 2);
    const int rssi = TagTableModel::kFixedColumns;
    const int ant = rssi + 1;
    EXPECT_EQ(model()->headerData(rssi, Qt::Horizontal).toString(), "rssi");
    EXPECT_EQ(model()->headerData(ant, Qt::Horizontal).toString(), "ant");

    // As text "-100" < "-40" < "-5"; as numbers the other way round.
    receive(
        "Ta RSSI=-61 ANT=1\nTa RSSI=-70 ANT=2\nTa RSSI=-58 ANT=1\n"
        "Tb RSSI=-5 ANT=10\nTc RSSI=-100 ANT=9\nTd RSSI=n/a\n"
        "Te RSSI=-40\n");
    // Seven lines were sent and three of them are for Ta, which leaves five tags.
    ASSERT_TRUE(settled("5 tags, 7 reads"));
    sortBy(TagTableModel::tagColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(TagTableModel::tagColumn), (QStringList{"Ta", "Tb", "Tc", "Td", "Te"}));
    // rssi had a text value: a field of text, shown as read.
    EXPECT_EQ(column(rssi), (QStringList{"-58", "-5", "-100", "n/a", "-40"}));
    // ant is all numbers: the last value with its range, the mean in the tip.
    EXPECT_EQ(column(ant), (QStringList{"1 (1...2)", "10", "9", "", ""}));
    // Ta had the values 1, 2 and 1, so the mean is 4 / 3, shown as 1.33.
    EXPECT_EQ(model()->index(0, ant).data(Qt::ToolTipRole).toString(),
              "last 1, min 1, mean 1.33, max 2 (3 values)");
    EXPECT_TRUE(model()->index(0, ant).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);

    // Numbers in numeric order before texts; tags without a value last both ways.
    sortBy(rssi, Qt::AscendingOrder);
    // The values behind this order are -100, -58, -40, -5 and then the text n/a. The latest value
    // counts: Ta sorts by -58, not by -61 or -70.
    EXPECT_EQ(column(TagTableModel::tagColumn), (QStringList{"Tc", "Ta", "Te", "Tb", "Td"}));
    sortBy(ant, Qt::AscendingOrder);
    EXPECT_EQ(column(ant), (QStringList{"1 (1...2)", "9", "10", "", ""}));
    sortBy(ant, Qt::DescendingOrder);
    EXPECT_EQ(column(ant), (QStringList{"10", "9", "1 (1...2)", "", ""}));

    // The selection stays on its tag through a sort and new reads.
    QTableView* table = panel()->table();
    // Descending by ant gives Tb 10, Tc 9, Ta 1, so row 1 is Tc.
    table->selectRow(1);  // Tc
    ASSERT_EQ(table->selectionModel()->selectedRows().front().data().toString(), "Tc");
    receive("Tc RSSI=-1 ANT=100\nTf RSSI=-2 ANT=50\n");
    ASSERT_TRUE(settled("6 tags, 9 reads"));
    // With ant now 100, Tc moves from row 1 to row 0, ahead of Tf with 50 and Tb with 10. A
    // selection kept by row number would now be on another tag.
    EXPECT_EQ(column(TagTableModel::tagColumn).front(), "Tc");
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "Tc");
    // The range has grown to take in both reads of Tc, 9 and 100.
    EXPECT_EQ(model()->index(selected.front().row(), ant).data().toString(), "100 (9...100)");

    // Copying takes every column, the fields' too.
    table->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList cells = QApplication::clipboard()->text().trimmed().split('\t');
    ASSERT_EQ(cells.size(), TagTableModel::kFixedColumns + 2);
    // In the order shown: the fields stand beside the count.
    QHeaderView* header = table->horizontalHeader();
    // The model appends the fields after the fixed columns, but the header shows them right after
    // the count. Logical and visual positions therefore differ, and the copied cells follow the
    // visual ones.
    EXPECT_EQ(header->visualIndex(rssi), TagTableModel::countColumn + 1);
    EXPECT_EQ(header->visualIndex(ant), TagTableModel::countColumn + 2);
    // Tc has been read twice, and this cell holds its count.
    EXPECT_EQ(cells[1], "2");
    EXPECT_EQ(cells[2], "-1");
    EXPECT_EQ(cells[3], "100 (9...100)");
    EXPECT_EQ(cells[4], model()->text(0, TagTableModel::firstSeenColumn));
}

TEST_F(TagFieldsPanelTest, ANewPatternBringsItsOwnColumns) {
    show();
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    typePattern(kReader);
    receive("Ta RSSI=-61 ANT=1\n");
    ASSERT_TRUE(settled("1 tags, 1 reads"));
    // Sorts by ant, a column that the next pattern takes away.
    sortBy(TagTableModel::kFixedColumns + 1, Qt::AscendingOrder);
    typePattern("(?<tag>T\\w+)");
    // The line received earlier is counted again under the new pattern, without being sent a
    // second time.
    ASSERT_TRUE(settled("1 tags, 1 reads"));
    EXPECT_EQ(model()->columnCount(), TagTableModel::kFixedColumns);
    for (int c = 0; c < TagTableModel::kFixedColumns; ++c) {
        EXPECT_EQ(panel()->table()->horizontalHeader()->visualIndex(c), c);
    }
    // The sort column no longer exists, so both the model and the header's indicator have to fall
    // back to the count; the loop above checks that moved sections are back in place too.
    EXPECT_EQ(model()->sortColumn(), TagTableModel::countColumn);
    EXPECT_EQ(panel()->table()->horizontalHeader()->sortIndicatorSection(),
              TagTableModel::countColumn);
    EXPECT_FALSE(panel()->splitChoice()->isEnabled());
}

struct RefusedCase {
    const char* name;
    QString pattern;
    // The full text expected under the pattern field, compared word for word.
    QString why;
};

class TagFieldsRefusedTest : public TagFieldsPanelTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TagFieldsRefusedTest, SaysWhyUnderThePatternAndCountsNothingWrongly) {
    show();
    // A valid pattern and one read come first, so that there is something in force for the refused
    // one to leave alone.
    typePattern(kReader);
    receive("Ta RSSI=-61 ANT=1\n");
    ASSERT_TRUE(settled("1 tags, 1 reads"));
    typePattern(GetParam().pattern);
    QLabel* why = panel()->patternError();
    ASSERT_TRUE(test::waitUntil([&] { return why->isVisible(); }));
    EXPECT_EQ(why->text(), GetParam().why);
    EXPECT_TRUE(panel()->showsPatternError());
    // The reason is also the field's accessible description, so a screen reader gives it with the
    // field.
    EXPECT_EQ(panel()->patternField()->accessibleDescription(), GetParam().why);
    // The pattern in force and its counts stay.
    EXPECT_EQ(tags()->tally().pattern(), kReader);
    // A further line raises the reads from 1 to 2, which shows that the old pattern is still
    // counting and not merely displayed.
    receive("Ta RSSI=-62 ANT=1\n");
    ASSERT_TRUE(settled("1 tags, 2 reads"));
}

// Builds a pattern with the fields f0 to f16, one more than the 16 allowed. The tag group does not
// count as a field.
QString seventeenFields() {
    QString pattern = QStringLiteral("(?<tag>T\\w+)");
    for (int i = 0; i < 17; ++i) {
        pattern += QStringLiteral(" (?<f%1>\\d)").arg(i);
    }
    return pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagFieldsRefusedTest,
    ::testing::Values(RefusedCase{"NamedTwice", "(?<tag>T\\w+) (?<a>\\d) (?<a>\\d)",
                                  "Not in force: the name a is given to two groups"},
                      RefusedCase{"TooManyFields", seventeenFields(),
                                  "Not in force: 17 fields, at most 16"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TagFieldsPanelTest, ATagGroupThatNeverTakesPartIsSaidInWords) {
    show();
    // Digits match through the second branch, where the group tag takes no part. "12 34" gives two
    // matches and "56" one, hence the 3 in the message.
    typePattern("(?:(?<tag>X\\d)|\\d+)");
    receive("12 34\n56\n");
    QLabel* why = panel()->patternError();
    ASSERT_TRUE(test::waitUntil([&] { return why->isVisible(); }));
    EXPECT_EQ(why->text(), "The group tag took part in none of the 3 matches: nothing is counted");
    EXPECT_TRUE(panel()->showsPatternError());
    // X1 matches through the first branch. One real tag is enough to take the message away, and
    // the three earlier matches do not appear among the reads.
    receive("X1\n");
    ASSERT_TRUE(test::waitUntil([&] { return !why->isVisible(); }));
    EXPECT_EQ(panel()->summary()->text(), "1 tags, 1 reads");
}

TEST_F(TagFieldsPanelTest, ThePlotAndSummarySplitByAFieldChosenWithTheKeyboard) {
    show();
    typePattern(kReader);
    // Kept for comparison: choosing a split later must leave this file exactly as it is now.
    const QByteArray tagSettings = stored("tag_settings.json");
    receive("Ta RSSI=-61 ANT=2\nTa RSSI=-60 ANT=1\nTb RSSI=-50 ANT=2\nTb RSSI=-50 ANT=2\n");
    ASSERT_TRUE(settled("2 tags, 4 reads"));

    // Reached with Tab after the buttons, named, and chosen with the arrow keys.
    QComboBox* choice = panel()->splitChoice();
    EXPECT_EQ(choice->accessibleName(), "Plot by");
    ASSERT_TRUE(choice->isEnabled());
    panel()->exportButton()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return panel()->exportButton()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), choice);
    EXPECT_EQ(choice->currentText(), "Not split");
    // Enter and Space open the list, as a click does; Escape closes it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(choice, key);
        ASSERT_TRUE(test::waitUntil([&] { return choice->view()->isVisible(); })) << key;
        QTest::keyClick(choice->view(), Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !choice->view()->isVisible(); })) << key;
    }
    EXPECT_EQ(choice->currentText(), "Not split");
    // The entries are "Not split", rssi, ant, so two steps down reach ant.
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentText(), "ant");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel()->table());

    // ant was 2, 1, 2, 2 in the four lines: one read for 1 and three for 2. Value 1 is listed
    // first although 2 arrived first.
    ASSERT_TRUE(settled("2 tags, 4 reads; ant 1: 1, ant 2: 3"));
    EXPECT_EQ(panel()->summary()->accessibleName(), "2 tags, 4 reads; ant 1: 1, ant 2: 3");
    const std::vector<PlotSeries>& split = panel()->plot()->split();
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].label, "ant 1");
    EXPECT_EQ(split[1].label, "ant 2");
    EXPECT_NE(split[0].colour, split[1].colour);
    // Adds up the reads of both series over the whole plot; 4 means that no read was dropped or
    // drawn twice by the split.
    qint64 plotted = 0;
    for (const PlotSeries& s : split) {
        for (const qint64 reads : s.reads) {
            plotted += reads;
        }
    }
    EXPECT_EQ(plotted, 4);

    // The choice has a file of its own; the tag settings keep theirs.
    EXPECT_EQ(stored("tag_plot_settings.json"), R"({"split_field":"ant"})");
    EXPECT_EQ(stored("tag_settings.json"), tagSettings);
    EXPECT_EQ(registry->read(tagPlotSettingsProvider)->settings().splitField, "ant");

    // A pattern without the field shows the plot whole and keeps the choice.
    typePattern("(?<tag>T\\w+)");
    ASSERT_TRUE(settled("2 tags, 4 reads"));
    // Without an ant group there is nothing to split by, yet the stored choice remains, so going
    // back to the first pattern restores the split without choosing again.
    EXPECT_TRUE(panel()->plot()->split().empty());
    EXPECT_EQ(stored("tag_plot_settings.json"), R"({"split_field":"ant"})");
    typePattern(kReader);
    ASSERT_TRUE(settled("2 tags, 4 reads; ant 1: 1, ant 2: 3"));
    EXPECT_EQ(choice->currentText(), "ant");
}

TEST_F(TagFieldsPanelTest, MoreThanEightValuesSumTheRestAsOther) {
    // Set before the page exists and before a pattern has the field ant, so the choice has to wait
    // until the field appears.
    registry->read(tagPlotSettingsProvider)->setSplitField("ant");
    show();
    typePattern(kReader);
    QByteArray lines;
    // Ten values with one read each: 1 to 8 get a series of their own, 9 and 10 are summed as
    // "other: 2", which makes nine series.
    for (int ant = 1; ant <= 10; ++ant) {
        lines += "Ta RSSI=-1 ANT=" + QByteArray::number(ant) + '\n';
    }
    receive(lines);
    ASSERT_TRUE(
        settled("1 tags, 10 reads; ant 1: 1, ant 2: 1, ant 3: 1, ant 4: 1, ant 5: 1, "
                "ant 6: 1, ant 7: 1, ant 8: 1, other: 2"));
    const std::vector<PlotSeries>& split = panel()->plot()->split();
    ASSERT_EQ(split.size(), 9u);
    EXPECT_EQ(split.back().label, "other");
    EXPECT_EQ(split.back().colour, 8);
    // Shown whole: broken after a comma where the row is too narrow.
    frame->resize(400, 800);
    ASSERT_TRUE(test::waitUntil([&] { return frame->width() == 400; }));
    QCoreApplication::processEvents();
    QLabel* summary = panel()->summary();
    const QStringList shown = summary->text().split('\n');
    EXPECT_GT(shown.size(), 1);
    for (const QString& line : shown) {
        EXPECT_LE(summary->fontMetrics().horizontalAdvance(line), summary->width())
            << line.toStdString();
    }
    // A break takes the place of the space after a comma, so joining the lines with spaces has to
    // give back the unbroken accessible name.
    EXPECT_EQ(shown.join(' '), summary->accessibleName());
}

// Many tags, sorted off the event loop by a field of text and one of numbers.
TEST_F(TagFieldsPanelTest, ManyTagsSortByAFieldOffTheLoop) {
    show();
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    typePattern("(?<tag>K\\d+) (?<word>\\w+) (?<n>-?\\d+)");
    // 3000 rows above kSortInPlace, so that the sort is not done in place.
    const int keys = TagTableModel::kSortInPlace + 3000;
    QByteArray chunk;
    // The words run from w0x to w96x and the numbers from -500 to 499. As text w10x comes before
    // w1x, since the digit 0 is less than x, so the order is not that of the numbers inside the
    // words.
    for (int i = 0; i < keys; ++i) {
        // Words of several lengths, so that a prefix does not decide.
        chunk += "K" + QByteArray::number(i) + " w" + QByteArray::number(i % 97) + "x " +
                 QByteArray::number(i % 1000 - 500) + '\n';
    }
    receive(chunk);
    ASSERT_TRUE(test::waitUntil(
        [&] { return tags()->uncountedLines() == 0 && model()->rowCount() == keys; }, 30000));
    const int word = TagTableModel::kFixedColumns;
    const int n = word + 1;
    sortBy(word, Qt::AscendingOrder);
    // Compares neighbouring rows at every 37th position; a look at each pair would add time with
    // many thousands of rows. The ASSERT stops at the first wrong pair instead of reporting them
    // all.
    for (int r = 1; r < keys; r += 37) {
        ASSERT_LE(model()->text(r - 1, word), model()->text(r, word)) << "row " << r;
    }
    sortBy(n, Qt::DescendingOrder);
    for (int r = 1; r < keys; r += 37) {
        // Converted to int, because as text "-5" and "-40" would compare differently from their
        // values.
        ASSERT_GE(model()->text(r - 1, n).toInt(), model()->text(r, n).toInt()) << "row " << r;
    }
    // i % 1000 reaches 999 with this many keys, and 999 - 500 = 499 is the largest value.
    EXPECT_EQ(model()->text(0, n), "499");
}

// ---- Colours ----

double contrastRatio(const QColor& a, const QColor& b) {
    // Undoes the sRGB curve so that the channels can be added as light; the weights sum to 1, so
    // white has the luminance 1 and black 0.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TagPlotSeriesColours, EachStandsOutFromTheGroundAndFromTheOthers) {
    for (const Theme* theme : {&lightTheme(), &darkTheme()}) {
        const QColor ground = plotColours(*theme).background;
        for (std::size_t i = 0; i < theme->plotSeries.size(); ++i) {
            const QColor& c = theme->plotSeries[i];
            // The contrast calculation does not look at alpha, so its result holds only for opaque
            // colours.
            EXPECT_EQ(c.alpha(), 255);
            // Lines and areas need less contrast than text: 3 is the usual minimum for graphics,
            // against 4.5 for text.
            EXPECT_GE(contrastRatio(c, ground), 3.0) << (theme->dark ? "dark " : "light ") << i;
            // j stays below i, so each pair is compared once and a colour is not compared with
            // itself.
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_NE(c.rgb(), theme->plotSeries[j].rgb());
            }
        }
    }
}

}  // namespace
}  // namespace quillon
