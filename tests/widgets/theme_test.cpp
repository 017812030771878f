/*
 * Exercises the light and dark theme data, the button that switches between them and the logo that
 * picks its picture by them. The widget tests share one pattern: build a UiFixture, set the
 * system's appearance or the stored theme mode, then read back what the widget shows. Changing the
 * fixture's system flag does not by itself tell a widget anything, so a test that changes it after
 * construction sends the appearance event next. A mode stored in the registry outranks the system,
 * which is why tests of following the system run before any click. The hover and drawing tests go
 * further and look at real paint events and pixels.
 */
#include "widgets/theme.h"
#include "core/theme_mode.h"
#include "support/test_env.h"
#include "support/ui_fixture.h"
#include "widgets/app_logo.h"
#include "widgets/theme_selector.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::UiFixture;

// What the desktop does when its appearance changes.
void systemAppearanceChanged(QWidget* w) {
    // The event goes straight to this one widget and is handled before sendEvent() returns, so the
    // caller can check the result on its next line. The fixture's system flag has to be changed
    // before this call.
    QEvent event(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(w, &event);
}

TEST(Themes, CarryTheColoursOfBothThemesAndTheEuclidFont) {
    const Theme& light = lightTheme();
    const Theme& dark = darkTheme();
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    // rgba() gives 0xAARRGGBB, so the leading FF also checks that each colour is fully opaque.
    EXPECT_EQ(light.primary.rgba(), 0xFF353464u);
    EXPECT_EQ(dark.primary.rgba(), 0xFF588CC0u);
    EXPECT_EQ(light.secondary.rgba(), 0xFF8AE0F6u);
    EXPECT_EQ(dark.secondary.rgba(), 0xFF33FF0Fu);
    EXPECT_EQ(light.error.rgba(), 0xFFFF667Au);
    EXPECT_EQ(dark.error.rgba(), 0xFFFF667Au);
    EXPECT_EQ(light.surface, QColor(Qt::white));
    EXPECT_EQ(dark.surface.rgba(), 0xFF3D494Eu);
    EXPECT_EQ(light.background.rgba(), 0xFFFAFAFFu);
    EXPECT_EQ(dark.background.rgba(), 0xFF2A2F37u);
    EXPECT_EQ(dark.card.rgba(), 0xFF3D494Eu);
    EXPECT_EQ(light.tabLabel, QColor(Qt::black));
    EXPECT_EQ(dark.tabLabel, QColor(Qt::white));

    // The palette is built from the dark theme alone: its background must end up in the Window
    // role and its primary colour in Highlight.
    const QPalette palette = themePalette(dark);
    EXPECT_EQ(palette.color(QPalette::Window), dark.background);
    EXPECT_EQ(palette.color(QPalette::Highlight), dark.primary);

    ASSERT_TRUE(registerEuclidFont());
    EXPECT_EQ(light.fontFamily, "Euclid");
    // QFontInfo reports the family the font system really matched, while QFont would only repeat
    // the name asked for. That is why the expected name differs from the requested one.
    EXPECT_EQ(QFontInfo(QFont("Euclid")).family(), "DejaVu Sans");
}

TEST(ThemeSwitch, WithADarkSystemShowsTheMoonAndSwitchesToLightForGood) {
    UiFixture f;
    // No appearance event is sent before the first check, so the flag has to be set before the
    // selector is built.
    f.platform.systemDark = true;
    ThemeSelector selector(*f.registry);
    EXPECT_EQ(selector.picture(), ThemeSelector::Picture::moon);
    EXPECT_EQ(selector.toolTip(), "Switch to light theme");

    QTest::mouseClick(&selector, Qt::LeftButton);
    EXPECT_EQ(f.registry->read(themeProvider)->value(), ThemeMode::light);
    EXPECT_EQ(selector.picture(), ThemeSelector::Picture::sun);
    EXPECT_EQ(selector.toolTip(), "Switch to dark theme");

    // The light system agrees with the stored mode and proves little; the dark one contradicts it,
    // and the sun staying up there shows that the stored mode wins.
    for (bool systemDark : {false, true}) {
        f.platform.systemDark = systemDark;
        systemAppearanceChanged(&selector);
        EXPECT_EQ(selector.picture(), ThemeSelector::Picture::sun);
        EXPECT_EQ(f.registry->read(themeProvider)->value(), ThemeMode::light);
    }
}

TEST(ThemeSwitch, FollowsTheSystemUntilPressedThenSetsDarkFromLight) {
    UiFixture f;
    ThemeSelector selector(*f.registry);
    EXPECT_EQ(selector.picture(), ThemeSelector::Picture::sun);
    f.platform.systemDark = true;
    systemAppearanceChanged(&selector);
    EXPECT_EQ(selector.picture(), ThemeSelector::Picture::moon);
    // Puts the selector back to the sun, so that the click below starts from light and must store
    // dark. Left on the moon, it would repeat the previous test.
    f.platform.systemDark = false;
    systemAppearanceChanged(&selector);

    QTest::mouseClick(&selector, Qt::LeftButton);
    EXPECT_EQ(f.registry->read(themeProvider)->value(), ThemeMode::dark);
    EXPECT_EQ(selector.picture(), ThemeSelector::Picture::moon);
    EXPECT_EQ(selector.toolTip(), "Switch to light theme");
    // A second click stores light explicitly. The button toggles between two modes and has no step
    // that returns to following the system.
    QTest::mouseClick(&selector, Qt::LeftButton);
    EXPECT_EQ(f.registry->read(themeProvider)->value(), ThemeMode::light);
}

// Counts the paint events `watched` gets.
class PaintCounter : public QObject {
public:
    // Installing a filter passes no ownership, so the counter must outlive the stretch it
    // measures. Qt drops the filter by itself when either object is destroyed.
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false lets the event travel on, so the watched widget still paints itself.
        return false;
    }
};

TEST(ThemeSwitch, RepaintsItsHoverWashWhenThePointerEntersAndLeaves) {
    UiFixture f;
    QWidget window;
    window.resize(200, 60);
    auto* selector = new ThemeSelector(*f.registry, &window);
    selector->move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter(selector);
    // The counter was installed after the window was exposed, so the first paint may already be
    // over. A visible selector is therefore accepted in place of a counted paint.
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints > 0 || selector->isVisible(); }));
    // Lets paints left over from showing the window arrive now, so they land in the starting count
    // and are not taken for the hover's repaint.
    test::spinFor(50);
    // The events the window system sends as the pointer comes and goes; the
    // paint reads underMouse(), so a repaint is all the wash needs.
    const int before = counter.paints;
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(selector, &enter);
    EXPECT_TRUE(test::waitUntil([&] { return counter.paints > before; }))
        << "nothing repainted the wash on enter";
    // A fresh count, so that a repaint caused by entering cannot satisfy the check for leaving.
    const int entered = counter.paints;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(selector, &leave);
    EXPECT_TRUE(test::waitUntil([&] { return counter.paints > entered; }))
        << "nothing took the wash away on leave";
}

// One row of the table below: the width and system appearance that go in, then the resource path
// and accessible name expected out.
struct LogoCase {
    int width;
    bool systemDark;
    const char* asset;
    const char* description;
};

TEST(AppLogo, ChoosesThePictureByWidthAndTheme) {
    // 170 and 171 stand on either side of the switch: up to 170 pixels the rings are shown, from
    // 171 the full logo. The 40 pixel row checks that much narrower widths keep the rings.
    const LogoCase cases[] = {
        {170, false, ":/assets/images/logo/rings_light_m.svg", "Orvanta Rings"},
        {171, false, ":/assets/images/logo/logo_light.svg", "Orvanta Logo"},
        {170, true, ":/assets/images/logo/rings_dark_m.svg", "Orvanta Rings"},
        {171, true, ":/assets/images/logo/logo_dark.svg", "Orvanta Logo"},
        {40, true, ":/assets/images/logo/rings_dark_m.svg", "Orvanta Rings"},
    };
    for (const LogoCase& c : cases) {
        UiFixture f;
        f.platform.systemDark = c.systemDark;
        AppLogo logo(*f.registry);
        logo.resize(c.width, 40);
        logo.show();
        EXPECT_EQ(logo.currentAsset(), c.asset) << c.width << c.systemDark;
        EXPECT_EQ(logo.accessibleName(), c.description) << c.width << c.systemDark;
        // Comparing paths would not notice a resource that is absent from the build, so the file
        // itself is looked up too.
        EXPECT_TRUE(QFile::exists(c.asset)) << c.asset;
    }
}

TEST(AppLogo, FollowsTheThemeSwitchAndDrawsThirtyPixelsHighCentred) {
    UiFixture f;
    AppLogo logo(*f.registry);
    logo.resize(300, 40);
    EXPECT_EQ(logo.currentAsset(), ":/assets/images/logo/logo_light.svg");
    // No appearance event is sent here: the stored mode alone has to change the asset by the next
    // line.
    f.registry->read(themeProvider)->setValue(ThemeMode::dark);
    EXPECT_EQ(logo.currentAsset(), ":/assets/images/logo/logo_dark.svg");

    // The 200 x 40 picture is scaled by 30 / 40 = 0.75 to 150 x 30. Centred in the 300 wide band
    // it spans x from 75 to 225, and its middle lies at y = 5 + 15 = 20.
    const QRectF drawn = AppLogo::pictureRect(QRectF(0, 5, 300, 30), QSizeF(200, 40));
    EXPECT_DOUBLE_EQ(drawn.height(), 30.0);
    EXPECT_DOUBLE_EQ(drawn.width(), 150.0);
    EXPECT_DOUBLE_EQ(drawn.center().x(), 150.0);
    EXPECT_DOUBLE_EQ(drawn.center().y(), 20.0);

    // Something is drawn, and only inside the 30 px band.
    QImage image(logo.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out of the flags, so the widget's background does not fill the
    // transparent image and the scan below finds what the logo itself painted.
    logo.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The limits start inside out, so an image with no painted pixel leaves bottom at -1 and fails
    // the assertion after the loop.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(bottom, 0) << "nothing drawn";
    EXPECT_GE(top, 5);
    // Thirty rows starting at 5 end at row 34, both included.
    EXPECT_LE(bottom, 34);
}

}  // namespace
}  // namespace quillon
