#pragma once

#include <QProxyStyle>

namespace quillon {

// Fusion with the details the palette cannot say: raised buttons with 16 px
// inside and a medium-weight label; dense inputs and drop-downs (12 px left
// and right, 8 px above and below) on the base colour with a 1 px black
// underline and top corners rounded by 4. Every button it polishes is
// pressed by Enter as by Space (pressOnEnter).
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};

// Makes ThemeStyle the application's style, once.
void installThemeStyle();

}  // namespace quillon
