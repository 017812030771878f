// One switch widget for every on/off choice, in the look of its place.

#include "core/registry.h"
#include "pages/response_pane/filter_popup.h"
#include "provider/response_data_notifier.h"
#include "support/test_env.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

// One look of the switch with its expected size; the label names the look in failure messages.
struct StyleCase {
    const char* label;
    ToggleSwitch::Style style;
    QSize size;
};
const StyleCase kStyles[] = {
    {"tinted", ToggleSwitch::Style::tinted, QSize(48, 28)},
    {"filled", ToggleSwitch::Style::filled, QSize(46, 26)},
};

TEST(Switch, EachLookKeepsItsSizeAndFlipsWithSpaceAndClickButNotWithSetOn) {
    for (const StyleCase& c : kStyles) {
        QWidget window;
        auto* toggle = new ToggleSwitch(c.style, &window);
        toggle->move(10, 10);
        window.show();
        window.activateWindow();
        // Key presses and focus need an active window, so this comes before setFocus.
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); })) << c.label;
        EXPECT_EQ(toggle->style(), c.style) << c.label;
        EXPECT_EQ(toggle->sizeHint(), c.size) << c.label;
        // No layout is involved here: the switch takes its preferred size by itself.
        EXPECT_EQ(toggle->size(), c.size) << c.label;
        EXPECT_EQ(toggle->focusPolicy(), Qt::StrongFocus) << c.label;

        // Counts changes made by the user: Space turns the switch on, the click turns it off,
        // which makes two.
        QSignalSpy toggled(toggle, &QAbstractButton::toggled);
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        EXPECT_TRUE(toggle->isChecked()) << c.label;
        // The whole widget is the target, the corners included.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_FALSE(toggle->isChecked()) << c.label;
        ASSERT_EQ(toggled.size(), 2) << c.label;
        // The switch is off at this point, so setOn really changes it, yet the count must stay at
        // two. Code can thus bring a switch up to date without setting off the handlers meant for
        // the user's own changes.
        toggle->setOn(true);
        EXPECT_TRUE(toggle->isChecked()) << c.label;
        EXPECT_EQ(toggled.size(), 2) << c.label;
    }
}

TEST(Switch, TheFilterOptionsUseTheFilledLookInTheirLayout) {
    test::TestPlatform platform;
    auto registry = std::make_unique<Registry>(platform.platform());
    {
        // The popup is given the registry by reference, so the inner block ends its life before
        // the registry is reset below.
        FilterPopup popup(*registry);
        popup.show();
        popup.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return popup.isActiveWindow(); }));
        const std::pair<ToggleSwitch*, const char*> rows[] = {
            {popup.caseSensitiveSwitch(), "Case sensitive"},
            {popup.unicodeSwitch(), "Unicode"},
            {popup.dotAllSwitch(), "Dot all"},
        };
        for (const auto& [toggle, name] : rows) {
            EXPECT_EQ(toggle->style(), ToggleSwitch::Style::filled) << name;
            // The popup's layout must not stretch the switches beyond the size of the filled look.
            EXPECT_EQ(toggle->size(), QSize(46, 26)) << name;
            EXPECT_EQ(toggle->accessibleName(), QString::fromLatin1(name));
            EXPECT_EQ(toggle->toolTip(), QString::fromLatin1(name));
        }
        // Tab walks the three in order; Space writes the option at once.
        popup.caseSensitiveSwitch()->setFocus();
        QTest::keyClick(popup.caseSensitiveSwitch(), Qt::Key_Tab);
        // The second Tab goes to whatever the first one focused. Ending on the third switch after
        // two presses shows that exactly one stop lies between.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), popup.dotAllSwitch());
        auto* data = registry->read(responseDataProvider);
        // The option's starting value is read and not assumed; the test asks just that Space
        // inverts it.
        const bool before = data->isFilterDotAll();
        QTest::keyClick(popup.dotAllSwitch(), Qt::Key_Space);
        EXPECT_EQ(data->isFilterDotAll(), !before);
    }
    // Destroys the registry while the platform it was built on still exists.
    registry.reset();
}

}  // namespace
}  // namespace quillon
