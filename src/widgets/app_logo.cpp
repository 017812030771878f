/*
 * Paints the logo or its rings centred in a fixed-height band, choosing by width at each paint and
 * by theme at each refresh. refresh loads both pictures for the current theme, so a resize only
 * has to switch between the two already loaded and update the accessible name.
 */
#include "widgets/app_logo.h"

#include "core/theme_mode.h"
#include "widgets/assets.h"

#include <QEvent>
#include <QPainter>

namespace quillon {

namespace {

QString assetPath(const char* name) {
    return QStringLiteral(":/assets/images/logo/") + QLatin1String(name);
}

}  // namespace

AppLogo::AppLogo(Registry& registry, QWidget* parent) : QWidget(parent), _registry(registry) {
    // The resources have to be registered before refresh loads pictures from them.
    initAssets();
    setObjectName(QStringLiteral("appLogo"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(kHeight);
    registry.watch(themeProvider, this, [this] { refresh(); });
    refresh();
}

void AppLogo::refresh() {
    _dark = isEffectivelyDark(_registry);
    _logo.load(assetPath(_dark ? "logo_dark.svg" : "logo_light.svg"));
    _rings.load(assetPath(_dark ? "rings_dark_m.svg" : "rings_light_m.svg"));
    updateDescription();
    update();
}

QString AppLogo::currentAsset() const {
    if (showsFullLogo()) {
        return assetPath(_dark ? "logo_dark.svg" : "logo_light.svg");
    }
    return assetPath(_dark ? "rings_dark_m.svg" : "rings_light_m.svg");
}

QRectF AppLogo::pictureRect(const QRectF& area, const QSizeF& picture) {
    if (picture.isEmpty() || area.isEmpty()) {
        return {};
    }
    // A 100 x 50 picture in a 300 x 30 area becomes 60 x 30 and, once centred, starts at x = 120.
    const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    QRectF rect(QPointF(0, 0), size);
    rect.moveCenter(area.center());
    return rect;
}

QString AppLogo::description() const {
    return showsFullLogo() ? QStringLiteral("Orvanta Logo") : QStringLiteral("Orvanta Rings");
}

void AppLogo::updateDescription() {
    setAccessibleName(description());
}

void AppLogo::paintEvent(QPaintEvent*) {
    QSvgRenderer& picture = showsFullLogo() ? _logo : _rings;
    if (!picture.isValid()) {
        return;
    }
    // The band stays kHeight high in a taller widget, so the picture is centred rather than
    // enlarged.
    QRectF band(0, 0, width(), kHeight);
    band.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    picture.render(&painter, pictureRect(band, picture.defaultSize()));
}

void AppLogo::resizeEvent(QResizeEvent* event) {
    // Crossing kFullLogoAbove swaps the picture, so the name has to follow the width.
    updateDescription();
    QWidget::resizeEvent(event);
}

bool AppLogo::event(QEvent* event) {
    // The system's appearance matters while the mode still follows it.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
        refresh();
    }
    return QWidget::event(event);
}

}  // namespace quillon
