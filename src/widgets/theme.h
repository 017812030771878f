#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <array>

class QWidget;

namespace quillon {

class Registry;

// The colours of an on/off switch in one of its looks.
struct SwitchColours {
    QColor trackOn, trackOff;
    QColor knobOn, knobOff, knobDisabled;
    QColor knobOutline;
};

// The colours and font of one of the program's two themes, each colour named
// for the role it plays on screen.
struct Theme {
    QString fontFamily;
    bool dark = false;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor background;
    QColor card;
    QColor tabLabel;
    QColor shadow;
    // The ring of outlined icon buttons: the shadow colour where it stands
    // out from the surface by 3:1, a light grey on the dark one.
    QColor buttonRing;
    QColor focus;  // e.g. the split view's handle under the pointer
    // Chat bubbles: commands sent (right) and lines received (left).
    QColor sentBubble, onSentBubble;
    QColor receivedBubble, onReceivedBubble;
    QColor matchHighlight;  // text the filter matched, under the glyphs
    QColor commentText;     // comments in the command editor
    QColor directiveText;   // "#!" step directives of a sequence, in the command editor
    QColor runningLine;     // under the editor's line that a sequence is running
    // The main colours where they are text on the card or surface: the
    // selected tab's label, sent commands in the line view, error messages
    // under fields. Where the main colour itself does not read there (at
    // least 4.5:1), a shade of it that does.
    QColor primaryText;
    QColor commandText;
    QColor errorText;
    QColor accent;  // marks the control with the focus
    // Switches: the tinted look (settings dialogs, auto-save) and the filled
    // one (filter options).
    SwitchColours tintedSwitch, filledSwitch;
    // The line view: the line-ending marks ("<LF>", "<CR>") and selected text.
    QColor lineEndingMark;
    QColor lineSelection;
    QColor jumpShadow;  // under the "Jump to newest" button
    // The terminal view's cursor and selected cells, over the device's colours.
    QColor terminalCursor;
    QColor terminalSelection;
    // The message bar: errors and information.
    QColor errorMessage, onErrorMessage;
    QColor infoMessage, onInfoMessage;
    // The tag plot, each line at least 3:1 on the card: reads and new tags,
    // and the lines of reads split by a field's values (the last one for
    // "other").
    QColor plotReads, plotNewTags;
    std::array<QColor, 9> plotSeries;
};

const Theme& lightTheme();
const Theme& darkTheme();

// The theme in force: the mode of themeProvider, or the system's appearance.
const Theme& effectiveTheme(Registry& registry);

// The theme of the frame that holds `widget` (light when outside any frame).
const Theme& themeOf(const QWidget* widget);
// Marks `frame` as using `theme`, for themeOf().
void setFrameTheme(QWidget* frame, const Theme& theme);

// A Fusion palette made of the theme's colours.
QPalette themePalette(const Theme& theme);
QFont themeFont(const Theme& theme);

// The text areas whose font size the view settings choose.
enum class FontRole { editor, lines, chat, terminal };
// The font of one of them at `points` (the view settings' font size, in
// points; 13 when not positive): each role's family is chosen here only.
// The line view counts columns, so its face has a fixed pitch.
QFont viewFont(FontRole role, double points);

// Registers the bundled font files and makes the family "Euclid" resolve to
// them. Returns false when the files could not be loaded.
bool registerEuclidFont();

}  // namespace quillon
