#pragma once

#include "provider/terminal_model.h"

#include <QtGlobal>

#include <array>

namespace quillon {

// WCAG contrast ratio of two opaque colours (0xAARRGGBB, alpha ignored): 1..21.
double contrastRatio(quint32 a, quint32 b);
// `over` (with its alpha) laid over the opaque `under`.
quint32 blendOver(quint32 under, quint32 over);

// The colours the terminal view paints with in one theme. The ground is the
// view's background; text where the device set no colour reaches
// kMinTextContrast against it, and the palette's entries drawn as text on that
// ground reach kMinColourContrast (an entry too close to the ground is
// darkened or lightened until it does). As backgrounds, and as text on a
// background the device chose, the entries are the device's colours unchanged.
// Plain value; any thread.
class TerminalPalette {
public:
    static constexpr double kMinTextContrast = 4.5;
    static constexpr double kMinColourContrast = 3.0;

    // `card` is the opaque colour under the view; `dark` picks the theme.
    static TerminalPalette make(quint32 card, bool dark);

    quint32 ground() const { return _ground; }
    quint32 foreground() const { return _foreground; }
    // Entry `index` (0..255) as text on the ground, or as the device set it.
    quint32 onGround(int index) const { return _onGround[std::size_t(index & 0xFF)]; }
    static quint32 described(int index) { return TerminalModel::paletteColor(index); }

    // The colour of a cell's text and background; bold text in one of the
    // eight base colours is shown in its bright one. 0 for a background left
    // to the ground.
    quint32 textColour(const TerminalColor& fg, bool bold, bool plainGround) const;
    quint32 backgroundColour(const TerminalColor& bg) const;

private:
    quint32 _ground = 0;
    quint32 _foreground = 0;
    std::array<quint32, 256> _onGround{};
};

}  // namespace quillon
