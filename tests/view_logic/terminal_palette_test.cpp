#include "view_logic/terminal_palette.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(TerminalPaletteContrast, FollowsTheWcagFormula) {
    EXPECT_NEAR(contrastRatio(0xFF000000u, 0xFFFFFFFFu), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0xFF777777u, 0xFF777777u), 1.0, 1e-9);
    // The light theme's ground under the described colours: unreadable.
    EXPECT_NEAR(contrastRatio(0xFFCCCCCCu, 0xFFA5A5A5u), 1.53, 0.01);
    EXPECT_EQ(blendOver(0xFFFFFFFFu, 0x661E1E1Eu), 0xFFA5A5A5u);
}

// Every theme card the program has, and extremes: the ground never leaves
// text or a palette entry unreadable, and a colour that reads is left alone.
TEST(TerminalPaletteContrast, EveryColourReadsOnTheGround) {
    struct Case {
        quint32 card;
        bool dark;
    };
    for (const Case c : {Case{0xFFFFFFFFu, false}, Case{0xFF3D494Eu, true}, Case{0xFF000000u, true},
                         Case{0xFFE0E0E0u, false}}) {
        SCOPED_TRACE(c.card);
        const TerminalPalette p = TerminalPalette::make(c.card, c.dark);
        EXPECT_GE(contrastRatio(p.foreground(), p.ground()), TerminalPalette::kMinTextContrast);
        for (int i = 0; i < 256; ++i) {
            EXPECT_GE(contrastRatio(p.onGround(i), p.ground()), TerminalPalette::kMinColourContrast)
                << i;
            if (contrastRatio(TerminalPalette::described(i), p.ground()) >= 3.0) {
                EXPECT_EQ(p.onGround(i), TerminalPalette::described(i)) << i;
            }
        }
    }
}

TEST(TerminalPaletteColours, TextAndBackgroundOfACell) {
    const TerminalPalette p = TerminalPalette::make(0xFF3D494Eu, true);
    const TerminalColor red{TerminalColor::Kind::indexed, 1, 0};
    const TerminalColor cube{TerminalColor::Kind::indexed, 196, 0};
    const TerminalColor rgb{TerminalColor::Kind::rgb, 0, 0xFF102030u};
    // The dark theme keeps the described default text colour.
    EXPECT_EQ(p.textColour({}, false, true), 0xFFCCCCCCu);
    EXPECT_EQ(p.textColour({}, true, true), 0xFFCCCCCCu);
    // Bold in a base colour is the bright one; other entries stay.
    EXPECT_EQ(p.textColour(red, true, false), TerminalPalette::described(9));
    EXPECT_EQ(p.textColour(cube, true, false), TerminalPalette::described(196));
    // On a background the device chose, its own colour; on the ground, a readable one.
    EXPECT_EQ(p.textColour(red, false, false), TerminalPalette::described(1));
    EXPECT_EQ(p.textColour(red, false, true), p.onGround(1));
    EXPECT_EQ(p.textColour(rgb, false, true), 0xFF102030u);
    EXPECT_EQ(p.backgroundColour({}), 0u);
    EXPECT_EQ(p.backgroundColour(red), TerminalPalette::described(1));
}

}  // namespace
}  // namespace quillon
