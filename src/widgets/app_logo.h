#pragma once

#include <QSvgRenderer>
#include <QWidget>

namespace quillon {

class Registry;

// The maker's logo, 30 px high: the full logo when wider than 170 px, the
// rings alone otherwise, in the variant of the theme in force.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kFullLogoAbove = 170;

    AppLogo(Registry& registry, QWidget* parent = nullptr);

    // The resource path of the picture shown at the current width.
    QString currentAsset() const;
    bool showsFullLogo() const { return width() > kFullLogoAbove; }
    // "Orvanta Logo" or "Orvanta Rings", also the accessible name.
    QString description() const;
    // The picture's area: scaled to fit without distortion, centred.
    static QRectF pictureRect(const QRectF& area, const QSizeF& picture);

    QSize sizeHint() const override { return QSize(200, kHeight); }
    QSize minimumSizeHint() const override { return QSize(40, kHeight); }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateDescription();

    Registry& _registry;
    bool _dark = false;
    QSvgRenderer _logo;
    QSvgRenderer _rings;
};

}  // namespace quillon
