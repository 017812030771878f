#include "widgets/theme_selector.h"

#include "core/theme_mode.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quillon {

ThemeSelector::ThemeSelector(Registry& registry, QWidget* parent)
    : QAbstractButton(parent), _registry(registry) {
    setObjectName(QStringLiteral("themeSelector"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    registry.watch(themeProvider, this, [this] { refresh(); });
    connect(this, &QAbstractButton::clicked, this, &ThemeSelector::toggle);
    refresh();
}

void ThemeSelector::refresh() {
    const bool dark = isEffectivelyDark(_registry);
    _picture = dark ? Picture::moon : Picture::sun;
    const QString tip =
        dark ? QStringLiteral("Switch to light theme") : QStringLiteral("Switch to dark theme");
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void ThemeSelector::toggle() {
    const bool dark = isEffectivelyDark(_registry);
    _registry.read(themeProvider)->setValue(dark ? ThemeMode::light : ThemeMode::dark);
}

bool ThemeSelector::event(QEvent* event) {
    // The system's appearance matters while the mode still follows it.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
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
    const QPointF c = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.onSurface);
    if (_picture == Picture::sun) {
        painter.drawEllipse(c, 5.0, 5.0);
        painter.setPen(QPen(theme.onSurface, 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            const QPointF dir(qCos(a), qSin(a));
            painter.drawLine(c + dir * 7.5, c + dir * 10.0);
        }
    } else {
        QPainterPath moon;
        moon.addEllipse(c, 9.0, 9.0);
        QPainterPath bite;
        bite.addEllipse(c + QPointF(5.0, -4.0), 7.5, 7.5);
        painter.drawPath(moon.subtracted(bite));
    }
}

}  // namespace quillon
