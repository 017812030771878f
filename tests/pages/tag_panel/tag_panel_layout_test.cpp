// The tag panel in a small window: nothing of it hides behind a scroll bar,
// its splitter moves, and the parts it shows come back in order as it grows.
#include "core/app_directory.h"
#include "core/registry.h"
#include "pages/main_page.h"
#include "pages/response_pane/response_window.h"
#include "pages/response_pane/tag_panel.h"
#include "pages/response_pane/tag_rate_plot.h"
#include "pages/response_pane/tag_table_model.h"
#include "provider/tag_settings_notifier.h"
#include "support/test_env.h"
#include "widgets/default_splitter.h"
#include "widgets/orvanta_app.h"
#include "widgets/split_widget.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

class TagPanelLayout : public ::testing::Test {
protected:
    void TearDown() override {
        frame.reset();
        registry.reset();
    }
    void show(QSize size) {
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

    // Every part on show lies wholly inside the panel, and the panel
    // scrolls nothing downwards.
    void expectNothingHidden() {
        const auto* scroll = panel()->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        const QRect inside = panel()->rect();
        const QList<QWidget*> parts{panel()->patternField(), panel()->clearButton(),
                                    panel()->exportButton(), panel()->summary(),
                                    panel()->table(),        panel()->plot()};
        for (QWidget* part : parts) {
            if (!part->isVisibleTo(panel())) {
                continue;
            }
            const QRect at(part->mapTo(panel(), QPoint(0, 0)), part->size());
            EXPECT_TRUE(inside.contains(at))
                << part->objectName().toStdString() << " at " << at.y() << "+" << at.height()
                << " in a panel " << inside.height() << " high";
        }
        EXPECT_TRUE(panel()->patternField()->isVisibleTo(panel()));
    }

    test::TestPlatform platform;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<OrvantaApp> frame;
    MainPage* page = nullptr;
    ResponseWindow* window = nullptr;
};

TEST_F(TagPanelLayout, AtFourHundredSquareNothingHidesAndTheSplitterMoves) {
    show(QSize(400, 400));
    expectNothingHidden();

    // Up gives the panel more, Down gives it back: the splitter is not stuck.
    DefaultSplitter* splitter = window->tagSplit()->splitter(0);
    const double before = window->tagSplit()->fractions().value(1);
    splitter->setFocus();
    QTest::keyClick(splitter, Qt::Key_Up);
    const double up = window->tagSplit()->fractions().value(1);
    EXPECT_GT(up, before);
    expectNothingHidden();
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(splitter, Qt::Key_Down);
    }
    EXPECT_LT(window->tagSplit()->fractions().value(1), up);
    expectNothingHidden();
}

// A laptop's window with the panel at its first share: the table shows
// rows, not only its header; the plot gives way before the table does.
TEST_F(TagPanelLayout, AtTenTwentyFourBySixHundredTheFirstShareShowsFiveRows) {
    show(QSize(1024, 600));
    ASSERT_EQ(registry->read(tagSettingsProvider)->settings().panelFraction,
              TagSettings::kDefaultPanelFraction);
    QTableView* table = panel()->table();
    ASSERT_TRUE(table->isVisibleTo(panel()));
    EXPECT_GE(table->viewport()->height(), 5 * table->verticalHeader()->defaultSectionSize());
    expectNothingHidden();
}

// As the panel grows, the summary comes first, then the table, then the plot;
// every step keeps all of it in sight, and the Tag column shows a whole EPC.
TEST_F(TagPanelLayout, PartsComeBackInOrderAsThePanelGrows) {
    show(QSize(400, 400));
    bool sawSummaryOnly = false;
    bool sawTable = false;
    for (int height = 400; height <= 1100; height += 25) {
        SCOPED_TRACE(height);
        frame->resize(400, height);
        ASSERT_TRUE(test::waitUntil([&] { return frame->height() == height; }));
        QCoreApplication::processEvents();
        expectNothingHidden();
        const bool summary = panel()->summary()->isVisibleTo(panel());
        const bool table = panel()->table()->isVisibleTo(panel());
        const bool plot = panel()->plot()->isVisibleTo(panel());
        EXPECT_TRUE(!table || summary) << "the table shows without the summary";
        EXPECT_TRUE(!plot || table) << "the plot shows without the table";
        sawSummaryOnly = sawSummaryOnly || (summary && !table);
        sawTable = sawTable || table;
    }
    EXPECT_TRUE(sawSummaryOnly);
    ASSERT_TRUE(sawTable);
    const QFontMetrics metrics = panel()->table()->fontMetrics();
    EXPECT_GE(panel()->table()->horizontalHeader()->sectionSize(TagTableModel::tagColumn),
              metrics.horizontalAdvance(QStringLiteral("E28011606000020000000001")));
}

}  // namespace
}  // namespace quillon
