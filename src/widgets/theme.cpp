/*
 * Builds the light and dark themes, finds which one applies, and turns a theme into a palette and
 * fonts. Each theme is made in three steps: its own colours, the roles derived from them, then the
 * plot colours. A frame carries a flag set by setFrameTheme(), and themeOf() finds it by climbing
 * from a widget through its parents. The fonts ask for a family name that resolves to the bundled
 * files once registerEuclidFont() has run.
 */
#include "widgets/theme.h"

#include "core/theme_mode.h"
#include "widgets/assets.h"

#include <QFontDatabase>
#include <QWidget>

namespace quillon {

namespace {

// Requested by themeFont() and viewFont(), and mapped to a loaded family in registerEuclidFont();
// all of them have to use this same string.
constexpr char kFamily[] = "Euclid";
// Dynamic property holding a bool, written by setFrameTheme() and read by themeOf().
constexpr char kDarkProperty[] = "quillonThemeDark";

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The roles that are the same in both themes, or follow from the main colours.
void addSharedRoles(Theme& t) {
    // The lines below read dark, the main colours, surface and the tinted switch's disabled knob,
    // so both makers call this last. A source colour changed afterwards would leave the derived
    // role with the old value.
    t.accent = t.dark ? t.secondary : t.primary;
    t.tintedSwitch.trackOff = withAlpha(t.onSurface, 0.30);
    t.tintedSwitch.knobOutline = withAlpha(Qt::black, 0.25);
    t.filledSwitch.trackOff = t.onSurface;
    t.filledSwitch.trackOff.setAlpha(60);
    t.filledSwitch.knobOn = t.onPrimary;
    t.filledSwitch.knobOff = t.surface;
    t.filledSwitch.knobDisabled = t.tintedSwitch.knobDisabled;
    t.filledSwitch.knobOutline = QColor(0, 0, 0, 60);
    t.lineSelection = t.primary;
    t.lineSelection.setAlpha(110);
    t.jumpShadow = QColor(0, 0, 0, 50);
    // fromRgba() keeps the alpha byte, here 0xAA or 170 of 255, so what lies beneath shows
    // through; the QColor(QRgb) constructor would make it opaque.
    t.terminalCursor = QColor::fromRgba(0xAAAEAFADu);
    t.terminalSelection = QColor::fromRgba(0xAAAEAFADu);
    // Red enough to say "error", dark enough for white text (5:1).
    t.errorMessage = QColor(0xFFD32F2F);
    t.onErrorMessage = Qt::white;
    t.infoMessage = QColor(0xFF03A9F4);
    t.onInfoMessage = Qt::black;
}

// Each role not derived in addSharedRoles() or withPlotRoles() has to be set both here and in
// makeDark(); one that is left out stays an invalid QColor.
Theme makeLight() {
    Theme t;
    t.fontFamily = QString::fromLatin1(kFamily);
    t.dark = false;
    t.primary = QColor(0xFF353464);
    t.onPrimary = Qt::white;
    t.secondary = QColor(0xFF8AE0F6);
    t.onSecondary = Qt::black;
    t.error = QColor(0xFFFF667A);
    t.onError = Qt::black;  // white reads at 2.8:1 only on this red
    t.surface = Qt::white;
    t.onSurface = Qt::black;
    t.background = QColor(0xFFFAFAFF);
    t.card = Qt::white;
    t.tabLabel = Qt::black;
    t.shadow = Qt::black;
    // Copies the shadow colour, so it has to follow the line that sets it.
    t.buttonRing = t.shadow;
    t.focus = QColor(0, 0, 0, 0x1F);
    t.sentBubble = QColor(0xFFCFE5F0);
    t.onSentBubble = QColor(0xFF191919);
    // A deeper blue than 0xFF1B97F3, on which white text reads (4.6:1).
    t.receivedBubble = QColor(0xFF1976D2);
    t.onReceivedBubble = Qt::white;
    t.matchHighlight = QColor(255, 196, 0, 130);
    t.commentText = QColor(0xFF007400);
    t.primaryText = t.primary;
    t.commandText = QColor(0xFF00718F);  // the secondary's light cyan reads at 1.5:1 on white
    t.errorText = QColor(0xFFC62839);
    t.lineEndingMark = QColor(0xFF707070);
    t.tintedSwitch.trackOn = withAlpha(t.primary, 0.55);
    t.tintedSwitch.knobOn = t.primary;
    t.tintedSwitch.knobOff = QColor(0xFFFAFAFA);
    t.tintedSwitch.knobDisabled = QColor(0xFFBDBDBD);
    t.filledSwitch.trackOn = t.primary;
    t.directiveText = QColor(0xFF7B1FA2);
    t.runningLine = QColor(0xFFFFF0B3);
    addSharedRoles(t);
    return t;
}

Theme makeDark() {
    Theme t;
    t.fontFamily = QString::fromLatin1(kFamily);
    t.dark = true;
    t.primary = QColor(0xFF588CC0);
    t.onPrimary = Qt::white;
    t.secondary = QColor(0xFF33FF0F);
    t.onSecondary = Qt::black;
    t.error = QColor(0xFFFF667A);
    t.onError = Qt::black;
    t.surface = QColor(0xFF3D494E);
    t.onSurface = Qt::white;
    t.background = QColor(0xFF2A2F37);
    t.card = QColor(0xFF3D494E);
    t.tabLabel = Qt::white;
    t.shadow = Qt::black;
    t.buttonRing = QColor(0xFF9AA5AA);  // black reads at 2.3:1 on the dark surface
    t.focus = QColor(255, 255, 255, 0x1F);
    // Darker bubbles that keep their light text readable on the dark card.
    t.sentBubble = QColor(0xFF4E6470);
    t.onSentBubble = QColor(0xFFF0F6F9);
    t.receivedBubble = QColor(0xFF1565A8);
    t.onReceivedBubble = Qt::white;
    t.matchHighlight = QColor(255, 196, 0, 80);  // white text reads on it (5:1)
    // Light shades where the main colours are text on the dark card: the
    // light theme's dark green reads at 1.6:1 there, the blue at 2.6:1.
    t.commentText = QColor(0xFF7BD17B);
    t.primaryText = QColor(0xFF93BDE6);
    t.commandText = t.secondary;
    t.errorText = QColor(0xFFFF9EAB);
    t.lineEndingMark = QColor(0xFFBDBDBD);
    t.tintedSwitch.trackOn = withAlpha(t.primary, 0.75);
    // lighter() scales the HSV value: the primary's 192 times 1.35 is 259, so the knob reaches
    // full brightness at 255. The filled track's factor of 1.2 below gives 230 and stays under
    // that limit.
    t.tintedSwitch.knobOn = t.primary.lighter(135);
    t.tintedSwitch.knobOff = QColor(0xFFBDBDBD);
    t.tintedSwitch.knobDisabled = QColor(0xFF616161);
    t.filledSwitch.trackOn = t.primary.lighter(120);
    t.directiveText = QColor(0xFFEAB8F7);
    t.runningLine = QColor(0xFF5A4F22);
    addSharedRoles(t);
    return t;
}

// Lines of the tag plot: hues far apart, dark on the light card and light on
// the dark one.
Theme withPlotRoles(Theme t) {
    // Eleven entries: reads, new tags, then the nine of plotSeries. Entries 2 and 3 repeat 0 and 1
    // in both lists, so the first two series share the colours of reads and new tags.
    const std::array<QRgb, 11> light = {0xFF1565C0, 0xFFB45309, 0xFF1565C0, 0xFFB45309,
                                        0xFF2E7D32, 0xFFC2185B, 0xFF6A1B9A, 0xFF00838F,
                                        0xFF5D4037, 0xFFD84315, 0xFF546E7A};
    const std::array<QRgb, 11> dark = {0xFF64B5F6, 0xFFF59E0B, 0xFF64B5F6, 0xFFF59E0B,
                                       0xFF81C784, 0xFFF48FB1, 0xFFCE93D8, 0xFF4DD0E1,
                                       0xFFFFF176, 0xFFFF8A65, 0xFFB0BEC5};
    const auto& rgb = t.dark ? dark : light;
    t.plotReads = QColor::fromRgba(rgb[0]);
    t.plotNewTags = QColor::fromRgba(rgb[1]);
    // Shifted by two: plotSeries[0] takes rgb[2] and plotSeries[8] takes rgb[10]. A longer
    // plotSeries needs longer lists above, or this reads past their end.
    for (std::size_t i = 0; i < t.plotSeries.size(); ++i) {
        t.plotSeries[i] = QColor::fromRgba(rgb[i + 2]);
    }
    return t;
}

// Linear blend per channel: t = 0 gives `a`, t = 1 gives `b`. The alpha of both is ignored and the
// result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t,
                            a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

}  // namespace

const Theme& lightTheme() {
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static const Theme theme = withPlotRoles(makeLight());
    return theme;
}

const Theme& darkTheme() {
    static const Theme theme = withPlotRoles(makeDark());
    return theme;
}

const Theme& effectiveTheme(Registry& registry) {
    // Worked out anew at each call; a reference kept from earlier does not follow a later change
    // of mode.
    return isEffectivelyDark(registry) ? darkTheme() : lightTheme();
}

const Theme& themeOf(const QWidget* widget) {
    // Starts at the widget itself, and the nearest marked ancestor wins. parentWidget() also leads
    // from a dialog to the window that is its parent, so a dialog without a mark takes that
    // window's theme. A null widget gives the light theme.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant dark = w->property(kDarkProperty);
        // A property that was never set is an invalid QVariant, which tells "no mark here" apart
        // from a stored false, meaning light.
        if (dark.isValid()) {
            return dark.toBool() ? darkTheme() : lightTheme();
        }
    }
    return lightTheme();
}

void setFrameTheme(QWidget* frame, const Theme& theme) {
    // Stores only the dark flag, so themeOf() returns one of the two shared themes and not the
    // `theme` object passed in.
    frame->setProperty(kDarkProperty, theme.dark);
}

QPalette themePalette(const Theme& t) {
    QPalette p;
    // Hints and disabled text, dimmer than the text yet 4.5:1 on the card.
    const QColor muted =
        t.dark ? mix(t.onSurface, t.card, 0.3) : mix(t.onSurface, t.background, 0.45);
    // A step away from the surface so that buttons stand out: light goes from 255 to about 247.
    // The bevel shades below derive from this colour.
    const QColor button =
        t.dark ? mix(t.surface, Qt::white, 0.08) : mix(t.surface, Qt::black, 0.03);
    // Active and Inactive get equal colours, so a window looks the same when it loses the focus;
    // only Disabled turns to the muted shade.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, t.background);
        p.setColor(g, QPalette::WindowText, off ? muted : t.onSurface);
        p.setColor(g, QPalette::Base, t.card);
        p.setColor(g, QPalette::AlternateBase, mix(t.card, t.onSurface, 0.04));
        p.setColor(g, QPalette::Text, off ? muted : t.onSurface);
        p.setColor(g, QPalette::PlaceholderText, muted);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, off ? muted : t.onSurface);
        p.setColor(g, QPalette::BrightText, t.error);
        p.setColor(g, QPalette::Highlight, off ? muted : t.primary);
        // White reads at 3.5:1 only on the dark theme's blue.
        p.setColor(g, QPalette::HighlightedText, t.dark ? QColor(Qt::black) : t.onPrimary);
        p.setColor(g, QPalette::Link, t.accent);
        p.setColor(g, QPalette::LinkVisited, t.accent);
        p.setColor(g, QPalette::ToolTipBase, t.dark ? QColor(0xFFE0E0E0) : QColor(0xFF616161));
        p.setColor(g, QPalette::ToolTipText, t.dark ? Qt::black : Qt::white);
        // On the light theme's 247 grey both lighter shades end at white, while Mid falls to about
        // 190 and Dark to about 145.
        p.setColor(g, QPalette::Light, button.lighter(150));
        p.setColor(g, QPalette::Midlight, button.lighter(125));
        p.setColor(g, QPalette::Mid, button.darker(130));
        p.setColor(g, QPalette::Dark, button.darker(170));
        p.setColor(g, QPalette::Shadow, t.shadow);
    }
    return p;
}

QFont themeFont(const Theme& theme) {
    QFont font(theme.fontFamily);
    font.setPointSize(10);
    return font;
}

QFont viewFont(FontRole role, double points) {
    QFont font;
    switch (role) {
        case FontRole::lines:
        case FontRole::terminal:
            font = QFont(QStringLiteral("DejaVu Sans Mono"));
            // If the named family is not available, the hint steers Qt towards another monospaced
            // face.
            font.setStyleHint(QFont::Monospace);
            font.setFixedPitch(true);
            break;
        case FontRole::editor:
        case FontRole::chat:
            font = QFont(QString::fromLatin1(kFamily));
            break;
    }
    font.setPointSizeF(points > 0 ? points : 13.0);
    return font;
}

bool registerEuclidFont() {
    initAssets();
    // Runs on the first call only and keeps the result, so a failure is not tried again. Qt's font
    // database needs the application object, which must exist by then.
    static const bool ok = [] {
        QString family;
        for (const char* file :
             {":/assets/fonts/DejaVuSans.ttf", ":/assets/fonts/DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id < 0) {
                return false;
            }
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                // Ends as the family of the last file that reports one, so both files are expected
                // to be faces of one family.
                family = families.front();
            }
        }
        if (family.isEmpty()) {
            return false;
        }
        // Qt turns to a substitution when the requested family itself is not found. It is inserted
        // only after both proportional files have loaded.
        QFont::insertSubstitution(QString::fromLatin1(kFamily), family);
        // The grid of the terminal and line views: the monospaced face of the same family.
        for (const char* file :
             {":/assets/fonts/DejaVuSansMono.ttf", ":/assets/fonts/DejaVuSansMono-Bold.ttf"}) {
            // viewFont() names this family directly, so no substitution is needed. A failure here
            // returns false, but the substitution made above stays in force.
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
                return false;
            }
        }
        return true;
    }();
    return ok;
}

}  // namespace quillon
