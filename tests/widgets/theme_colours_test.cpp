// Widgets paint with their theme's colours, each taken by its role.

#include "pages/command_pane/command_highlighter.h"
#include "pages/status_bar/status_bar.h"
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
#include <vector>

namespace quillon {
namespace {

using test::waitUntil;

// Holds a function and not a theme, so the table stores just an address and the theme is fetched
// when a test runs.
struct ThemeCase {
    const char* label;
    const Theme& (*theme)();
};
const ThemeCase kThemes[] = {{"light", &lightTheme}, {"dark", &darkTheme}};

// A window marked as a frame of `theme`, for themeOf().
struct ThemedWindow {
    // The theme is set before a test adds child widgets, so they find it from their first paint.
    // The children are deleted along with the window.
    explicit ThemedWindow(const Theme& theme) {
        setFrameTheme(&window, theme);
        window.resize(400, 200);
    }
    QWidget window;
};

TEST(ThemeColours, EachSwitchLookPaintsItsKnobInItsThemesColours) {
    struct Case {
        ToggleSwitch::Style style;
        // Picks the colour set belonging to the look. It returns a reference into the theme, so
        // nothing is copied.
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
            // The two sample points mirror each other: 13 pixels in from the left when off, 13 in
            // from the last column when on. For the 48 pixel look that is x = 34, for the 46 pixel
            // one x = 32.
            EXPECT_EQ(toggle->grab().toImage().pixelColor(toggle->width() - 14, y),
                      colours.knobOn.rgb())
                << label << " on";
            toggle->setOn(false);
            EXPECT_EQ(toggle->grab().toImage().pixelColor(13, y), colours.knobOff.rgb())
                << label << " off";
            // Disabled while off, so the knob is still on the left and the same point is sampled.
            toggle->setEnabled(false);
            EXPECT_EQ(toggle->grab().toImage().pixelColor(13, y), colours.knobDisabled.rgb())
                << label << " disabled";
        }
    }
    // The two looks differ where it shows: the knob of a switch that is on.
    for (const ThemeCase& t : kThemes) {
        // Without this, a theme with equal knob colours would let a switch painted in the wrong
        // look pass the checks above.
        EXPECT_NE(t.theme().tintedSwitch.knobOn, t.theme().filledSwitch.knobOn) << t.label;
    }
}

TEST(ThemeColours, TheMessageBarTakesItsColoursFromItsFramesTheme) {
    for (const ThemeCase& t : kThemes) {
        const Theme& theme = t.theme();
        // For each kind, the bar's colour and then the colour of the text on it.
        const std::pair<MessageKind, std::pair<QColor, QColor>> kinds[] = {
            {MessageKind::error, {theme.errorMessage, theme.onErrorMessage}},
            {MessageKind::info, {theme.infoMessage, theme.onInfoMessage}},
        };
        for (const auto& [kind, colours] : kinds) {
            ThemedWindow frame(theme);
            auto* host = new MessageBarHost(&frame.window);
            frame.window.show();
            // The host is called directly, without a notifier: the theme has to come from the
            // window it sits in.
            host->showMessage(QStringLiteral("Note"), kind);
            ASSERT_EQ(host->currentKind(), kind) << t.label;
            EXPECT_EQ(host->colorFor(kind), colours.first) << t.label;
            EXPECT_EQ(host->grab().toImage().pixelColor(2, 2), colours.first) << t.label;
            // The text colour is read from the label's palette, as sampling thin, smoothed glyphs
            // would give mixed colours.
            EXPECT_EQ(host->findChild<QLabel*>()->palette().color(QPalette::WindowText),
                      colours.second)
                << t.label;
        }
    }
    // Red for errors, light blue for information.
    EXPECT_EQ(lightTheme().errorMessage, QColor(0xFFD32F2F));
    EXPECT_EQ(lightTheme().infoMessage, QColor(0xFF03A9F4));
}

TEST(ThemeColours, CommentsAreGreenInBothThemesAndFollowTheColourGiven) {
    // Dark green where it reads, on the light theme's white; a light green
    // on the dark card.
    EXPECT_EQ(lightTheme().commentText, QColor(0xFF007400));
    EXPECT_EQ(darkTheme().commentText, QColor(0xFF7BD17B));
    QPlainTextEdit edit;
    auto* highlighter = new CommandHighlighter(edit.document(), lightTheme().commentText);
    edit.setPlainText(QStringLiteral("AB // note"));
    const auto colourOfComment = [&] {
        // Highlighting is kept as extra format ranges on the block's layout and not in the
        // document's text formats, so it is looked up there.
        for (const auto& range : edit.document()->firstBlock().layout()->formats()) {
            // In "AB // note" the comment starts at index 3, after two letters and a space.
            if (range.start == 3) {
                return range.format.foreground().color();
            }
        }
        // An invalid colour, which equals neither expected value, so a missing highlight fails the
        // test.
        return QColor();
    };
    EXPECT_EQ(colourOfComment(), QColor(0xFF007400));
    // A new colour recolours the comments already there.
    highlighter->setCommentColour(QColor(0xFF0000FF));
    EXPECT_EQ(colourOfComment(), QColor(0xFF0000FF));
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them; a translucent colour counts as laid over its ground.
double channel(double c) {
    // Turns one sRGB component from 0 to 1 into linear light: a straight line near black, a power
    // curve above it. 0 stays 0 and 1 stays 1, while 0.5 becomes about 0.21.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    // The weights add up to 1, so black gives 0 and white gives 1; green counts most.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Blends `top` onto `ground` by the alpha of `top` and returns an opaque colour. The alpha of
// `ground` is ignored, so a translucent ground must itself be laid over something first.
QColor over(const QColor& top, const QColor& ground) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a),
                            top.greenF() * a + ground.greenF() * (1 - a),
                            top.blueF() * a + ground.blueF() * (1 - a));
}

double contrast(const QColor& fg, const QColor& bg) {
    // Only the foreground is blended here; `bg` is taken as opaque.
    const double a = luminance(over(fg, bg));
    const double b = luminance(bg);
    // The lighter one is divided by the darker, so the order of the two does not matter and the
    // result is never below 1. The 0.05 keeps the division valid for black: white on black gives
    // 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A foreground, the ground it is drawn on and the lowest contrast accepted for the pair. A new
// theme colour that carries text or marks needs a row in the table below to be checked.
struct RolePair {
    const char* what;
    QColor fg, bg;
    double least;  // 4.5 for text, 3 for large text and graphics
};

std::vector<RolePair> rolePairs(const Theme& t) {
    const QPalette p = themePalette(t);
    // Colours that widgets take from the palette are read from it, in its active group, so the
    // mapping from theme to palette is tested as well.
    const auto c = [&](QPalette::ColorRole role) { return p.color(QPalette::Active, role); };
    // The selection and match colours serve as grounds, which contrast() does not blend, so they
    // are laid over the card here. Text is held to 4.5, while marks, rings and the arrow need 3.
    return {
        {"text on the page", t.onSurface, t.background, 4.5},
        {"text on cards", t.onSurface, t.card, 4.5},
        {"text on dialogs", t.onSurface, t.surface, 4.5},
        {"hints in fields on cards", c(QPalette::PlaceholderText), t.card, 4.5},
        {"hints in fields on dialogs", c(QPalette::PlaceholderText), t.surface, 4.5},
        {"button labels", c(QPalette::ButtonText), c(QPalette::Button), 4.5},
        {"selected text", c(QPalette::HighlightedText), c(QPalette::Highlight), 4.5},
        {"tooltips", c(QPalette::ToolTipText), c(QPalette::ToolTipBase), 4.5},
        {"links", c(QPalette::Link), t.card, 4.5},
        {"\"Disconnect\"", t.onError, t.error, 4.5},
        {"text on the secondary colour", t.onSecondary, t.secondary, 4.5},
        {"the selected tab's label", t.primaryText, t.card, 4.5},
        {"other tabs' labels", t.tabLabel, t.card, 4.5},
        {"comments", t.commentText, t.card, 4.5},
        {"sent commands", t.commandText, t.card, 4.5},
        {"line-ending marks and times", t.lineEndingMark, t.card, 4.5},
        {"error messages under fields", t.errorText, t.surface, 4.5},
        {"sent bubbles", t.onSentBubble, t.sentBubble, 4.5},
        {"received bubbles", t.onReceivedBubble, t.receivedBubble, 4.5},
        {"error message bar", t.onErrorMessage, t.errorMessage, 4.5},
        {"information message bar", t.onInfoMessage, t.infoMessage, 4.5},
        {"selected lines", t.onSurface, over(t.lineSelection, t.card), 4.5},
        {"filter matches", t.onSurface, over(t.matchHighlight, t.card), 4.5},
        {"focus marks on cards", t.accent, t.card, 3},
        {"focus marks on dialogs", t.accent, t.surface, 3},
        {"error underlines", t.errorText, t.card, 3},
        {"the jump button's arrow", t.onPrimary, t.primary, 3},
        {"outlined buttons' rings", t.buttonRing, t.surface, 3},
        {"the state dot's ring", over(StatusBar::ringColour(t), t.background), t.background, 3},
    };
}

TEST(ThemeColours, EveryTextRoleReadsOnItsGroundInBothThemes) {
    for (const ThemeCase& t : kThemes) {
        // Checks the whole table for each theme without stopping at the first failure, so one run
        // lists each pair that falls short, with its colours.
        for (const RolePair& pair : rolePairs(t.theme())) {
            EXPECT_GE(contrast(pair.fg, pair.bg), pair.least)
                << t.label << ": " << pair.what << ", " << pair.fg.name().toStdString() << " on "
                << pair.bg.name().toStdString();
        }
    }
}

TEST(ThemeColours, TheContrastRatioIsTheGuidelinesOne) {
    // Known values: the extremes, and the two faults this table guards.
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // Equal colours give the lowest possible ratio.
    EXPECT_NEAR(contrast(Qt::white, Qt::white), 1.0, 1e-9);
    // Far under both limits used in the table: a dark green on a dark ground.
    EXPECT_NEAR(contrast(QColor(0xFF007400), QColor(0xFF3D494E)), 1.55, 0.01);
    // Under even the limit of 3 for graphics, so white does not pass on this red.
    EXPECT_NEAR(contrast(Qt::white, QColor(0xFFFF667A)), 2.83, 0.01);
    // Half-transparent black over white is a mid grey.
    EXPECT_NEAR(contrast(QColor(0, 0, 0, 128), Qt::white),
                contrast(QColor(127, 127, 127), Qt::white), 0.05);
}

TEST(ThemeColours, TheDescribedColoursStayWhereTheyRead) {
    EXPECT_EQ(lightTheme().commentText, QColor(0xFF007400));
    for (const ThemeCase& t : kThemes) {
        // The red of the connect button while connected, with text that reads on it.
        EXPECT_EQ(t.theme().error, QColor(0xFFFF667A)) << t.label;
        // The dark theme has a text colour of its own for this role; the light theme uses its
        // primary colour unchanged.
        EXPECT_EQ(t.theme().primaryText, t.theme().dark ? QColor(0xFF93BDE6) : t.theme().primary)
            << t.label;
    }
    // In the dark theme sent commands share the secondary colour, so changing one means changing
    // the other.
    EXPECT_EQ(darkTheme().commandText, darkTheme().secondary);
}

}  // namespace
}  // namespace quillon
