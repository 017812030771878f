// Widgets paint with their theme's colours, each taken by its role.

#include "pages/command_pane/command_highlighter.h"
#include "support/test_env.h"
#include "widgets/message_bar_host.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

using test::waitUntil;

struct ThemeCase {
    const char* label;
    const Theme& (*theme)();
};
const ThemeCase kThemes[] = {{"light", &lightTheme}, {"dark", &darkTheme}};

// A window marked as a frame of `theme`, for themeOf().
struct ThemedWindow {
    explicit ThemedWindow(const Theme& theme) {
        setFrameTheme(&window, theme);
        window.resize(400, 200);
    }
    QWidget window;
};

TEST(ThemeColours, EachSwitchLookPaintsItsKnobInItsThemesColours) {
    struct Case {
        ToggleSwitch::Style style;
        const SwitchColours& (*colours)(const Theme&);
    };
    const Case cases[] = {
        {ToggleSwitch::Style::tinted,
         [](const Theme& t) -> const SwitchColours& { return t.tintedSwitch; }},
        {ToggleSwitch::Style::filled,
         [](const Theme& t) -> const SwitchColours& { return t.filledSwitch; }},
    };
    for (const ThemeCase& t : kThemes) {
        const Theme& theme = t.theme();
        for (const Case& c : cases) {
            const SwitchColours& colours = c.colours(theme);
            ThemedWindow frame(theme);
            auto* toggle = new ToggleSwitch(c.style, &frame.window);
            toggle->setFocusPolicy(Qt::NoFocus);  // no focus mark over the knob
            frame.window.show();
            ASSERT_TRUE(waitUntil([&] { return toggle->isVisible(); }));
            // The knob's centre: right of the middle when on, left when off.
            const int y = toggle->height() / 2;
            const std::string label =
                std::string(t.label) +
                (c.style == ToggleSwitch::Style::filled ? " filled" : " tinted");
            toggle->setOn(true);
            EXPECT_EQ(toggle->grab().toImage().pixelColor(toggle->width() - 14, y),
                      colours.knobOn.rgb())
                << label << " on";
            toggle->setOn(false);
            EXPECT_EQ(toggle->grab().toImage().pixelColor(13, y), colours.knobOff.rgb())
                << label << " off";
            toggle->setEnabled(false);
            EXPECT_EQ(toggle->grab().toImage().pixelColor(13, y), colours.knobDisabled.rgb())
                << label << " disabled";
        }
    }
    // The two looks differ where it shows: the knob of a switch that is on.
    for (const ThemeCase& t : kThemes) {
        EXPECT_NE(t.theme().tintedSwitch.knobOn, t.theme().filledSwitch.knobOn) << t.label;
    }
}

TEST(ThemeColours, TheMessageBarTakesItsColoursFromItsFramesTheme) {
    for (const ThemeCase& t : kThemes) {
        const Theme& theme = t.theme();
        const std::pair<MessageKind, std::pair<QColor, QColor>> kinds[] = {
            {MessageKind::error, {theme.errorMessage, theme.onErrorMessage}},
            {MessageKind::info, {theme.infoMessage, theme.onInfoMessage}},
        };
        for (const auto& [kind, colours] : kinds) {
            ThemedWindow frame(theme);
            auto* host = new MessageBarHost(&frame.window);
            frame.window.show();
            host->showMessage(QStringLiteral("Note"), kind);
            ASSERT_EQ(host->currentKind(), kind) << t.label;
            EXPECT_EQ(host->colorFor(kind), colours.first) << t.label;
            EXPECT_EQ(host->grab().toImage().pixelColor(2, 2), colours.first) << t.label;
            EXPECT_EQ(host->findChild<QLabel*>()->palette().color(QPalette::WindowText),
                      colours.second)
                << t.label;
        }
    }
    // Red for errors, light blue for information.
    EXPECT_EQ(lightTheme().errorMessage, QColor(0xFFF44336));
    EXPECT_EQ(lightTheme().infoMessage, QColor(0xFF03A9F4));
}

// WCAG 2 contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ThemeColours, ContrastRatioFollowsTheWcagFormula) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // The figures the old plot colours were measured at.
    EXPECT_NEAR(contrastRatio(QColor(0xFF1565A8), QColor(0xFF3D494E)), 1.53, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0xFFF59E0B), Qt::white), 2.15, 0.01);
}

TEST(ThemeColours, ThePlotsLinesStandOutFromItsGroundByAtLeastThreeToOne) {
    for (const ThemeCase& t : kThemes) {
        const Theme& theme = t.theme();
        ASSERT_EQ(theme.plotBackground.alpha(), 255) << t.label;
        const std::pair<const char*, QColor> lines[] = {
            {"reads/s", theme.plotReads},
            {"new tags/s", theme.plotNewTags},
        };
        for (const auto& [name, colour] : lines) {
            ASSERT_EQ(colour.alpha(), 255) << t.label << " " << name;
            EXPECT_GE(contrastRatio(colour, theme.plotBackground), 3.0) << t.label << " " << name;
        }
        // Two lines a person tells apart, not two shades of one.
        EXPECT_GE(std::abs(theme.plotReads.hslHue() - theme.plotNewTags.hslHue()), 60) << t.label;
    }
}

TEST(ThemeColours, CommentsAreDarkGreenInBothThemesAndFollowTheColourGiven) {
    for (const ThemeCase& t : kThemes) {
        EXPECT_EQ(t.theme().commentText, QColor(0xFF007400)) << t.label;
    }
    QPlainTextEdit edit;
    auto* highlighter = new CommandHighlighter(edit.document(), lightTheme().commentText);
    edit.setPlainText(QStringLiteral("AB // note"));
    const auto colourOfComment = [&] {
        for (const auto& range : edit.document()->firstBlock().layout()->formats()) {
            if (range.start == 3) {
                return range.format.foreground().color();
            }
        }
        return QColor();
    };
    EXPECT_EQ(colourOfComment(), QColor(0xFF007400));
    // A new colour recolours the comments already there.
    highlighter->setCommentColour(QColor(0xFF0000FF));
    EXPECT_EQ(colourOfComment(), QColor(0xFF0000FF));
}

}  // namespace
}  // namespace quillon
