#include "response_side_fixture.h"

#include "core/repaint_pacer.h"
#include "core/theme_mode.h"
#include "pages/response_pane/chat_view.h"
#include "pages/response_pane/traffic_view.h"
#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <string>

namespace quillon {
namespace {

using test::pixelsOf;

using test::waitUntil;

// Gathers where a widget was painted.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

enum class Style { lines, chat };

struct StyleCase {
    const char* name;
    Style style;
};

class TrafficViewTest : public test::ResponseSideTest,
                        public ::testing::WithParamInterface<StyleCase> {
protected:
    // The window shown in the style of the case, holding `count` lines.
    void showWith(int count) {
        view->responseLimit(5000);
        view->chatStyle(GetParam().style == Style::chat);
        show();
        receiveNumbered(1, count);
        ASSERT_TRUE(caughtUp(count));
    }
    TrafficView* shown() const { return window->currentView(); }
    bool caughtUp(qsizetype count) {
        return waitUntil([&] {
            const qsizetype rows = GetParam().style == Style::chat ? window->chatView()->rowCount()
                                                                   : lines()->shownCount();
            return rows == count && !shown()->pacer()->isPending();
        });
    }
    // What the screen holds where the viewport is: the window's painted pixels.
    QImage onScreen() const {
        QWidget* port = shown()->viewport();
        const QPoint at = port->mapTo(port->window(), QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(port->window()->winId(), at.x(), at.y(), port->width(), port->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The viewport painted afresh, whole.
    QImage repainted() const {
        return shown()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_P(TrafficViewTest, ArrivingLinesMoveWhatIsPaintedAndPaintOnlyTheNewRows) {
    showWith(200);
    ASSERT_TRUE(shown()->isFollowing());
    QWidget* port = shown()->viewport();
    {
        // Whatever showing the window left to paint is painted first.
        PaintedRegion shownOnce(port);
        port->update();
        ASSERT_TRUE(waitUntil([&] { return shownOnce.paints > 0; }));
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PaintedRegion painted(port);
        const int first = 201 + 2 * round;
        receiveNumbered(first, first + 1);
        ASSERT_TRUE(caughtUp(first + 1));
        ASSERT_TRUE(waitUntil([&] { return painted.paints > 0; }));
        // Two new rows at the bottom, and the margin at the top: far less than the view.
        qint64 area = 0;
        for (const QRect& r : painted.region) {
            area += qint64(r.width()) * r.height();
        }
        EXPECT_LT(area, qint64(port->width()) * port->height() / 3);
        EXPECT_GT(painted.region.boundingRect().bottom(), port->height() / 2);
        // What the screen shows is what a whole repaint shows.
        EXPECT_EQ(onScreen(), repainted());
    }
}

TEST_P(TrafficViewTest, ContextMenuCopiesAndSelectsAll) {
    showWith(30);
    QAction* copy = shown()->copyAction();
    QAction* selectAll = shown()->selectAllAction();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    EXPECT_EQ(selectAll->text(), QStringLiteral("Select All"));
    EXPECT_TRUE(shown()->actions().contains(copy));
    EXPECT_TRUE(shown()->actions().contains(selectAll));
    EXPECT_FALSE(copy->isEnabled());

    selectAll->trigger();
    ASSERT_TRUE(copy->isEnabled());
    QStringList all;
    for (int i = 1; i <= 30; ++i) {
        all << QStringLiteral("line %1").arg(i);
    }
    EXPECT_EQ(shown()->selectedText(), all.join(QLatin1Char('\n')));
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), all.join(QLatin1Char('\n')));

    shown()->clearSelection();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(shown()->selectedText().isEmpty());
}

TEST_P(TrafficViewTest, ADragHeldBelowTheViewKeepsScrollingAndSelecting) {
    showWith(300);
    QScrollBar* bar = shown()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    ASSERT_FALSE(shown()->isFollowing());
    QWidget* port = shown()->viewport();
    const QPoint inside(40, 30);
    const QPoint below(40, port->height() + 20);
    QTest::mousePress(port, Qt::LeftButton, {}, inside);
    QTest::mouseMove(port, below);
    const int start = bar->value();
    // No more pointer events: the view moves on by itself while the button is held.
    ASSERT_TRUE(waitUntil([&] { return bar->value() > start; }));
    const int moved = bar->value();
    ASSERT_TRUE(waitUntil([&] { return bar->value() > moved; }));
    QTest::mouseRelease(port, Qt::LeftButton, {}, below);
    const int released = bar->value();
    const QString chosen = shown()->selectedText();
    EXPECT_GT(chosen.count(QLatin1Char('\n')), 3);
    test::spinFor(200);  // no scrolling once released
    EXPECT_EQ(bar->value(), released);
    EXPECT_EQ(shown()->selectedText(), chosen);
}

TEST_P(TrafficViewTest, AppendsWhileFollowingRefreshAtMostThirtyTimesASecond) {
    showWith(10);
    PaintedRegion painted(shown()->viewport());
    QElapsedTimer clock;
    clock.start();
    int sent = 11;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        receiveNumbered(sent, sent);
        ++sent;
    });
    feeder.start(2);
    ASSERT_TRUE(waitUntil([&] { return clock.elapsed() >= 1000; }, 3000));
    feeder.stop();
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(caughtUp(sent - 1));
    EXPECT_GT(painted.paints, 5);
    EXPECT_LE(painted.paints, elapsed / TrafficView::kAppendIntervalMs + 3)
        << "over " << elapsed << " ms";
    EXPECT_TRUE(shown()->isFollowing());
}

// A line after a quiet spell is painted on the next passes of the event
// loop, without waiting for any interval of the pacer: no time passes
// while the loop only takes what is due now.
TEST_P(TrafficViewTest, ALoneLineAfterAQuietSpellIsPaintedAtOnce) {
    showWith(10);
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(waitUntil([&] { return quiet.elapsed() > 2 * TrafficView::kStreamIntervalMs; }));
    ASSERT_FALSE(shown()->pacer()->isPending());
    PaintedRegion painted(shown()->viewport());
    receiveNumbered(11, 11);
    QElapsedTimer clock;
    clock.start();
    for (int pass = 0; pass < 10 && painted.paints == 0; ++pass) {
        QCoreApplication::processEvents();
    }
    EXPECT_GT(painted.paints, 0) << "not painted after " << clock.elapsed() << " ms";
    EXPECT_TRUE(caughtUp(11));
}

// Home, End, Page Up/Down and Up/Down move every view the same way, with or
// without Control on Home and End.
TEST_P(TrafficViewTest, ScrollKeysMoveEveryViewAlike) {
    showWith(400);
    TrafficView* v = shown();
    v->setFocus();
    QScrollBar* bar = v->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->minimum());
    for (const Qt::KeyboardModifiers control : {Qt::NoModifier, Qt::ControlModifier}) {
        QTest::keyClick(v, Qt::Key_Home, control);
        EXPECT_EQ(bar->value(), bar->minimum());
        EXPECT_FALSE(v->isFollowing());
        int before = bar->value();
        QTest::keyClick(v, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), before);
        before = bar->value();
        QTest::keyClick(v, Qt::Key_Down);
        EXPECT_GT(bar->value(), before);
        before = bar->value();
        QTest::keyClick(v, Qt::Key_Up);
        EXPECT_LT(bar->value(), before);
        before = bar->value();
        QTest::keyClick(v, Qt::Key_PageUp);
        EXPECT_LT(bar->value(), before);
        QTest::keyClick(v, Qt::Key_End, control);
        EXPECT_TRUE(v->isFollowing());
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

// The jump button keeps its corner when the view is resized while it shows.
TEST_P(TrafficViewTest, TheJumpButtonStaysInTheCornerThroughResizes) {
    showWith(400);
    TrafficView* v = shown();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_Home);
    ASSERT_TRUE(v->jumpButton()->isVisible());
    for (const QSize size : {QSize(700, 500), QSize(420, 380)}) {
        const QSize viewBefore = v->size();
        v->window()->resize(size);
        ASSERT_TRUE(waitUntil([&] { return v->size() != viewBefore; }));
        const auto inCorner = [&] {
            const QRect button = v->jumpButton()->geometry();
            return v->width() - button.right() - 1 == 20 && v->height() - button.bottom() - 1 == 20;
        };
        EXPECT_TRUE(waitUntil(inCorner, 2000)) << size.width() << "x" << size.height();
    }
}

// Lines cleared behind a view's back are not read when it paints before it
// hears of them.
TEST_P(TrafficViewTest, APaintAfterTheLinesWentAwayReadsNoneOfThem) {
    showWith(50);
    data->fullCollection().clear();
    shown()->viewport()->repaint();
    data->clearResponseWindow();
    ASSERT_TRUE(caughtUp(0));
    receiveNumbered(1, 2);
    ASSERT_TRUE(caughtUp(2));
}

INSTANTIATE_TEST_SUITE_P(Styles, TrafficViewTest,
                         ::testing::Values(StyleCase{"Lines", Style::lines},
                                           StyleCase{"Chat", Style::chat}),
                         [](const auto& info) { return std::string(info.param.name); });

using TrafficViewLooks = test::ResponseSideTest;

// The chat view is made on first use, after the theme was set: its ground is
// the theme's card all the same, and follows the theme when it changes.
TEST_F(TrafficViewLooks, AChatViewMadeLateHasTheThemesGround) {
    ui.registry->read(themeProvider)->setValue(ThemeMode::dark);
    show();
    ASSERT_TRUE(waitUntil([&] { return themeOf(lines()).dark; }));
    view->chatStyle(true);
    receive("OK 1\r");
    ASSERT_TRUE(
        waitUntil([&] { return window->chatView() && window->chatView()->rowCount() == 1; }));
    ChatView* chat = window->chatView();
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
        ui.registry->read(themeProvider)->setValue(mode);
        const bool dark = mode == ThemeMode::dark;
        ASSERT_TRUE(waitUntil([&] { return themeOf(chat).dark == dark; }));
        // A corner far from the one received bubble, which stands on the left.
        const QImage image = chat->viewport()->grab().toImage();
        const QColor ground = image.pixelColor(image.width() - 4, image.height() - 4);
        EXPECT_EQ(ground, themeOf(chat).card) << (dark ? "dark" : "light");
    }
}

TEST_F(TrafficViewLooks, BubblesTakeTheThemesColours) {
    view->showCommands(true);
    view->chatStyle(true);
    show();
    receive("OK 1\rline two\r");
    data->addCommand(u"MMMM HHHH", LineEnding::cr);
    ASSERT_TRUE(
        waitUntil([&] { return window->chatView() && window->chatView()->rowCount() == 3; }));
    ChatView* chat = window->chatView();
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        ui.registry->read(themeProvider)->setValue(mode);
        const bool dark = mode == ThemeMode::dark;
        ASSERT_TRUE(waitUntil([&] { return themeOf(chat).dark == dark; }));
        const Theme& theme = themeOf(chat);
        const Theme& other = dark ? lightTheme() : darkTheme();
        const QImage image = chat->viewport()->grab().toImage();
        const char* name = dark ? "dark" : "light";
        EXPECT_GT(pixelsOf(image, theme.receivedBubble), 500) << name;
        EXPECT_GT(pixelsOf(image, theme.sentBubble), 500) << name;
        EXPECT_EQ(pixelsOf(image, other.receivedBubble), 0) << name;
        EXPECT_EQ(pixelsOf(image, other.sentBubble), 0) << name;
        if (!folder.isEmpty()) {
            for (const QSize size : {QSize(400, 400), QSize(1280, 780)}) {
                ui.frame->resize(size);
                // After the old look has faded out.
                ASSERT_TRUE(waitUntil([&] {
                    for (auto* effect : ui.frame->findChildren<QGraphicsOpacityEffect*>()) {
                        if (effect->opacity() > 0) {
                            return false;
                        }
                    }
                    return true;
                }));
                ui.frame->grab().save(
                    QStringLiteral("%1/chat_%2_%3.png").arg(folder, name).arg(size.width()));
            }
            ui.frame->resize(800, 600);
        }
    }
}

// Each text area's font: the view settings' size in points, one family per role.
TEST(ViewFonts, EveryRoleTakesTheSizeInPoints) {
    struct Case {
        FontRole role;
        QString family;
        bool fixedPitch;
    };
    for (const Case& c : {Case{FontRole::editor, QStringLiteral("Euclid"), false},
                          Case{FontRole::lines, QStringLiteral("DejaVu Sans Mono"), true},
                          Case{FontRole::chat, QStringLiteral("Euclid"), false},
                          Case{FontRole::terminal, QStringLiteral("DejaVu Sans Mono"), true}}) {
        SCOPED_TRACE(c.family.toStdString());
        for (const double points : {13.0, 26.0}) {
            const QFont font = viewFont(c.role, points);
            EXPECT_EQ(font.family(), c.family);
            EXPECT_EQ(font.pointSizeF(), points);
            EXPECT_EQ(font.pixelSize(), -1);  // not set in pixels
            EXPECT_EQ(font.fixedPitch(), c.fixedPitch);
        }
        EXPECT_EQ(viewFont(c.role, 0).pointSizeF(), 13.0);  // the default size
    }
}

}  // namespace
}  // namespace quillon
