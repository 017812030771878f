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
