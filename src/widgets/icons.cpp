/*
 * Turns an icon name into a QIcon that is rendered from a bundled SVG and filled with a theme
 * colour. The lookup maps the name to a resource path, and an icon engine keeps that path with the
 * colour. Qt calls the engine for each size and mode it needs; its painting and pixmap entry
 * points meet in one render step, which works in device pixels and shares results through the
 * global pixmap cache. The entry points differ in how they set the device pixel ratio on the
 * result.
 */
#include "widgets/icons.h"

#include "widgets/assets.h"
#include "widgets/theme.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace quillon {

namespace {

// Disabled controls fade their picture to this opacity.
constexpr double kDisabledOpacity = 0.38;

// Renders the SVG at the size asked for and fills its shape with one colour.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QString file, QColor colour) : _file(std::move(file)), _colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The rectangle is in logical pixels: 24 x 24 at a ratio of 2 renders 48 x 48, and setting
        // the ratio below makes it cover 24 x 24 again.
        QPixmap pixmap = render(rect.size() * dpr, mode);
        pixmap.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pixmap);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return render(size, mode);
    }

    // `size` is in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap = render(size, mode);
        // Setting the ratio detaches this copy, so the pixmap held in the cache keeps its own
        // ratio.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("QuillonTintedIcon"); }
    QString iconName() override { return _file; }
    bool isNull() override { return _file.isEmpty(); }
    QIconEngine* clone() const override { return new TintedIconEngine(_file, _colour); }

private:
    QPixmap render(const QSize& size, QIcon::Mode mode) const {
        if (size.isEmpty()) {
            return QPixmap();
        }
        QColor colour = _colour;
        if (mode == QIcon::Disabled) {
            // Multiplying keeps any transparency the colour already has; an opaque colour ends at
            // an alpha of about 97 of 255.
            colour.setAlphaF(colour.alphaF() * kDisabledOpacity);
        }
        // Everything that changes the pixels is in the key. The colour goes in after fading, so
        // normal and disabled pictures, and those of two themes, never share an entry.
        const QString cacheKey = QStringLiteral("quillon-icon:%1:%2x%3:%4")
                                     .arg(_file)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(colour.rgba(), 8, 16);
        QPixmap pixmap;
        if (QPixmapCache::find(cacheKey, &pixmap)) {
            return pixmap;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the tint below depends on the empty areas
        // having zero alpha.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QSvgRenderer svg(_file);
        // Scaled to fit, centred, its proportions kept.
        QSizeF shape = svg.defaultSize();
        // An SVG without a usable default size is stretched over the whole area instead.
        if (shape.isEmpty()) {
            shape = size;
        }
        // A square shape asked for at 48 x 32 becomes 32 x 32, and centring then puts its left
        // edge at 8.
        shape.scale(size, Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), shape);
        target.moveCenter(QRectF(QPointF(0, 0), QSizeF(size)).center());
        svg.render(&painter, target);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG acts as a
        // stencil and its own colours do not show.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
        // The painter must let go of the image before the image is moved into the pixmap.
        painter.end();
        pixmap = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(cacheKey, pixmap);
        return pixmap;
    }

    QString _file;
    QColor _colour;
};

}  // namespace

QString iconFile(IconName name) {
    const char* path = "";
    // The switch has no default, so compilers that check enum switches can point out a new
    // IconName that has no path here.
    switch (name) {
        case IconName::plus:
            path = "actions/list-add";
            break;
        case IconName::cross:
            path = "ui/window-close";
            break;
        case IconName::save:
            path = "actions/document-save";
            break;
        case IconName::clear:
            path = "actions/edit-clear";
            break;
        case IconName::magnifier:
            path = "actions/system-search";
            break;
        case IconName::dots:
            path = "actions/view-more-horizontal";
            break;
        case IconName::cable:
            path = "devices/network-wired";
            break;
        case IconName::openFile:
            path = "actions/document-open";
            break;
        case IconName::floppy:
            path = "devices/media-floppy";
            break;
        case IconName::eye:
            path = "actions/view-reveal";
            break;
        case IconName::gear:
            path = "emblems/emblem-system";
            break;
        case IconName::usbStick:
            path = "devices/media-removable";
            break;
        case IconName::download:
            path = "places/folder-download";
            break;
        case IconName::bin:
            path = "places/user-trash";
            break;
        case IconName::toBottom:
            path = "actions/go-bottom";
            break;
        case IconName::sun:
            path = "status/weather-clear";
            break;
        case IconName::moon:
            path = "status/weather-clear-night";
            break;
    }
    return QStringLiteral(":/assets/icons/Adwaita/scalable/%1-symbolic.svg")
        .arg(QLatin1String(path));
}

QIcon tintedIcon(IconName name, const Theme& theme, IconRole role) {
    // Called before the icon is made, since the engine reads its SVG from the resources when it
    // first renders.
    initAssets();
    const QColor colour = role == IconRole::onPrimary ? theme.onPrimary : theme.onSurface;
    // QIcon takes ownership of the engine.
    return QIcon(new TintedIconEngine(iconFile(name), colour));
}

}  // namespace quillon
