/*
 * Shows the theme in force as a sun or moon and switches to the other one when clicked. A click
 * only writes the new mode to the provider; the watch on that provider then leads to refresh(),
 * which updates picture, tooltip and accessible name together. Palette and theme events lead there
 * too. Painting relies on the stored picture alone.
 */
#include "widgets/theme_selector.h"

#include "core/theme_mode.h"
#include "widgets/enter_press.h"
#include "widgets/hover_repaint.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QPainter>

namespace quillon {

namespace {
// Side of the icon; centred in the 40-pixel button it leaves 10 pixels all round.
constexpr int kPicture = 20;
}  // namespace

ThemeSelector::ThemeSelector(Registry& registry, QWidget* parent)
    : QAbstractButton(parent), _registry(registry) {
    setObjectName(QStringLiteral("themeSelector"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    repaintOnHover(this);
    registry.watch(themeProvider, this, [this] { refresh(); });
    pressOnEnter(this);
    connect(this, &QAbstractButton::clicked, this, &ThemeSelector::toggle);
    // _picture starts as the sun, so this brings it in line with the theme in force at
    // construction.
    refresh();
}

void ThemeSelector::refresh() {
    const bool dark = isEffectivelyDark(_registry);
    _picture = dark ? Picture::moon : Picture::sun;
    // The text names what a click will do, the picture what is in force now: a moon goes with
    // "Switch to light theme".
    const QString tip =
        dark ? QStringLiteral("Switch to light theme") : QStringLiteral("Switch to dark theme");
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void ThemeSelector::toggle() {
    const bool dark = isEffectivelyDark(_registry);
    // Sets the opposite of what is shown, even while the mode follows the system: on a dark
    // desktop the first click sets light.
    _registry.read(themeProvider)->setValue(dark ? ThemeMode::light : ThemeMode::dark);
}

bool ThemeSelector::event(QEvent* event) {
    // The system's appearance matters while the mode still follows it.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
        // The event still goes on to the base class. Setting the tooltip sends this widget an
        // event of another type, so refresh() does not call itself.
        refresh();
    }
    return QAbstractButton::event(event);
}

void ThemeSelector::paintEvent(QPaintEvent*) {
    const Theme& theme = _picture == Picture::moon ? darkTheme() : lightTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        QColor wash = theme.onSurface;
        wash.setAlphaF(isDown() ? 0.16 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(QRectF(rect()));  // ripple of radius 20
    }
    if (hasFocus()) {
        // A ring in the colour that marks the focus everywhere else.
        painter.setPen(QPen(themeOf(this).accent, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on the outline, so an inset of 1 puts the ring's outer edge
        // exactly on the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // The picture in the text colour of the theme in force.
    const QIcon picture =
        tintedIcon(_picture == Picture::moon ? IconName::moon : IconName::sun, theme);
    QRect target(QPoint(0, 0), QSize(kPicture, kPicture));
    target.moveCenter(rect().center());
    picture.paint(&painter, target);
}

}  // namespace quillon
