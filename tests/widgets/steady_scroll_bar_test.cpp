#include "widgets/steady_scroll_bar.h"
#include "support/test_env.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A bar 300 px tall in a window of its own, over a long list, at its end:
// the slider is at its least length, at the bottom.
template <class Bar>
struct BarRig {
    BarRig() : bar(std::make_unique<Bar>(Qt::Vertical)), count(bar.get()) {
        bar->setRange(0, 100'000);
        bar->setPageStep(300);
        bar->setValue(bar->maximum());
        bar->resize(16, 300);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        waitUntil([&] { return count.paints > 0; });
        settle();
    }
    // Lets every posted check and paint run.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }
    // As a view following a growing list does on every refresh.
    void grow(int by) {
        bar->setRange(0, bar->maximum() + by);
        bar->setValue(bar->maximum());
    }

    std::unique_ptr<Bar> bar;
    PaintCount count;
};

TEST(SteadyScrollBar, AGrowingListFollowedAtTheEndDoesNotRepaintTheBar) {
    // The plain bar repaints on each step: what the steady one saves.
    BarRig<QScrollBar> plain;
    const int plainBefore = plain.count.paints;
    plain.grow(1000);
    plain.settle();
    EXPECT_GT(plain.count.paints, plainBefore);

    BarRig<SteadyScrollBar> steady;
    const int before = steady.count.paints;
    for (int i = 0; i < 5; ++i) {
        steady.grow(1000);
        steady.settle();
    }
    EXPECT_EQ(steady.count.paints, before);
    // Range and value are current all the same, for pointer, keys and readers.
    EXPECT_EQ(steady.bar->maximum(), 105'000);
    EXPECT_EQ(steady.bar->value(), 105'000);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(steady.bar.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::ScrollBar);
    ASSERT_NE(reader->valueInterface(), nullptr);
    EXPECT_EQ(reader->valueInterface()->currentValue().toInt(), 105'000);
    EXPECT_EQ(reader->valueInterface()->maximumValue().toInt(), 105'000);
}

TEST(SteadyScrollBar, RepaintsWhenTheSliderMovesOrLeavesAnEnd) {
    struct Case {
        const char* what;
        void (*change)(QScrollBar&);
    };
    const Case cases[] = {
        {"scrolled to the top", [](QScrollBar& b) { b.setValue(0); }},
        {"a step back from the end", [](QScrollBar& b) { b.setValue(b.maximum() - 1); }},
        {"the list shrank to two pages", [](QScrollBar& b) { b.setRange(0, 300); }},
        {"a page as long as the list", [](QScrollBar& b) { b.setPageStep(100'000); }},
        {"moved by a screen reader",
         [](QScrollBar& b) {
             QAccessible::queryAccessibleInterface(&b)->valueInterface()->setCurrentValue(0);
         }},
    };
    for (const Case& c : cases) {
        BarRig<SteadyScrollBar> rig;
        const int before = rig.count.paints;
        c.change(*rig.bar);
        rig.settle();
        EXPECT_GT(rig.count.paints, before) << c.what;
    }
}

}  // namespace
}  // namespace quillon
