/*
 * Works out the colours a terminal view paints with in one theme. TerminalPalette::make lays the
 * theme's translucent grey over the card to get the ground, then has reach push the default text
 * and the 256 entries away from that ground until they are readable. Once made, textColour chooses
 * between these adjusted colours and the device's own for each cell.
 */
#include "view_logic/terminal_palette.h"

#include <cmath>

namespace quillon {

namespace {

// The view's described background: a dark grey at 40 % over the card.
constexpr quint32 kDarkGround = TerminalModel::kDefaultBackground;
// In the light theme the same grey, faint, keeps a light ground that dark text reads on.
constexpr quint32 kLightGround = 0x0F1E1E1Eu;
constexpr quint32 kLightForeground = 0xFF1E1E1Eu;

// Linearises the lowest byte of value as sRGB; the mask drops the higher bytes, so luminance can
// pass a shifted colour and the alpha never counts.
double channel(quint32 value) {
    const double c = double(value & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(quint32 rgb) {
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

quint32 mix(quint32 a, quint32 b, double t) {
    const auto part = [&](int shift) {
        const double x = double((a >> shift) & 0xFF) * (1 - t) + double((b >> shift) & 0xFF) * t;
        return quint32(std::lround(x)) << shift;
    };
    return 0xFF000000u | part(16) | part(8) | part(0);
}

// The colour moved towards black (light ground) or white (dark ground) just
// far enough to reach `ratio` against `ground`.
quint32 reach(quint32 colour, quint32 ground, double ratio) {
    colour |= 0xFF000000u;
    if (contrastRatio(colour, ground) >= ratio) {
        return colour;
    }
    // At a luminance near 0.18 black and white contrast equally, about 4.6 to 1, so the chosen
    // target reaches both minimums used here even if no step before it does.
    const quint32 target = luminance(ground) > 0.18 ? 0xFF000000u : 0xFFFFFFFFu;
    for (int step = 1; step <= 40; ++step) {
        const quint32 moved = mix(colour, target, step / 40.0);
        if (contrastRatio(moved, ground) >= ratio) {
            return moved;
        }
    }
    return target;
}

}  // namespace

double contrastRatio(quint32 a, quint32 b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

quint32 blendOver(quint32 under, quint32 over) {
    // An alpha of 0x0F gives a weight of 15 / 255, about 6 % of over; mix then makes the result
    // opaque.
    return mix(under, over, double(over >> 24) / 255.0);
}

TerminalPalette TerminalPalette::make(quint32 card, bool dark) {
    TerminalPalette p;
    p._ground = blendOver(card | 0xFF000000u, dark ? kDarkGround : kLightGround);
    p._foreground = reach(dark ? TerminalModel::kDefaultForeground : kLightForeground, p._ground,
                          kMinTextContrast);
    for (int i = 0; i < 256; ++i) {
        p._onGround[std::size_t(i)] = reach(described(i), p._ground, kMinColourContrast);
    }
    return p;
}

quint32 TerminalPalette::textColour(const TerminalColor& fg, bool bold, bool plainGround) const {
    switch (fg.kind) {
        case TerminalColor::Kind::defaultColor:
            return _foreground;
        case TerminalColor::Kind::rgb:
            return fg.rgb;
        case TerminalColor::Kind::indexed:
            break;
    }
    // Bold entry 1 becomes entry 9, while 8 and above stay as they are.
    const int index = bold && fg.index < 8 ? fg.index + 8 : fg.index;
    return plainGround ? onGround(index) : described(index);
}

quint32 TerminalPalette::backgroundColour(const TerminalColor& bg) const {
    return bg.kind == TerminalColor::Kind::defaultColor ? 0 : TerminalModel::resolve(bg, 0);
}

}  // namespace quillon
