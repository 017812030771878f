/*
 * Adapts the Fusion style: padded push buttons and flat input panels with an underline for framed
 * line edits and non-editable combo boxes. Size, inner rectangles and drawing are separate
 * overrides that share the same padding constants and the same two tests, so a control is either
 * handled here throughout or left to Fusion. A change to one padding sum has to be matched in the
 * others, or text and arrow no longer fit their panel.
 */
#include "widgets/theme_style.h"

#include "widgets/enter_press.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace quillon {

namespace {

constexpr int kButtonPad = 16;
constexpr int kInputPadH = 12;
constexpr int kInputPadV = 8;
// Height of the line at the bottom of an input; it is added to the size and taken off again from
// the text and arrow rectangles.
constexpr int kUnderline = 1;
constexpr int kArrowWidth = 20;

// The input decoration: base colour, top corners rounded, black underline.
void drawInputPanel(QPainter* painter, const QRect& rect, const QPalette& palette) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(rect);
    const qreal radius = 4;
    // QRect::right() and bottom() name the last pixel inside, so the + 1 gives the true edge: a
    // 100-wide rectangle at 0 has right() 99. The path runs clockwise from the bottom left, and
    // the bottom corners stay square to meet the underline.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() + 1 - radius, r.top());
    path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    painter->fillPath(path, palette.brush(QPalette::Base));
    // Without antialiasing the underline fills one sharp row of pixels. It is drawn after the
    // panel, which covers that row too.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(rect.left(), rect.bottom() + 1 - kUnderline, rect.width(), kUnderline),
                      Qt::black);
    painter->restore();
}

bool framedLineEdit(const QStyleOption* option) {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    // The cast gives null for a null option or one of another type, so callers need no check of
    // their own. A line edit without a frame has line width 0 and stays with Fusion.
    return frame && frame->lineWidth > 0;
}

bool plainCombo(const QStyleOption* option) {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // Editable and frameless combo boxes fail this test and keep Fusion's look.
    return combo && !combo->editable && combo->frame;
}

}  // namespace

// The proxy style takes ownership of the Fusion style created here.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // One place for every button, the dialogs' own included: Qt's buttons
    // outside a dialog's default take Space only.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Qt may polish the same widget again, for instance after a change of style, so this call
        // can be repeated for one button.
        pressOnEnter(button);
    }
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                   const QSize& contents, const QWidget* widget) const {
    switch (type) {
        case CT_PushButton: {
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            if (button && !(button->features & QStyleOptionButton::Flat)) {
                // Padding on both sides plus one more pixel at each edge: 60 x 20 of contents
                // becomes 94 x 54. Flat buttons keep Fusion's size.
                return contents + QSize(2 * kButtonPad + 2, 2 * kButtonPad + 2);
            }
            break;
        }
        case CT_LineEdit:
            if (framedLineEdit(option)) {
                // Contents of 100 x 20 become 124 x 37; subElementRect() takes the same amounts
                // off again.
                return contents + QSize(2 * kInputPadH, 2 * kInputPadV + kUnderline);
            }
            break;
        case CT_ComboBox:
            if (plainCombo(option)) {
                return contents + QSize(2 * kInputPadH + kArrowWidth, 2 * kInputPadV + kUnderline);
            }
            break;
        default:
            break;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (element == SE_LineEditContents && framedLineEdit(option)) {
        // Undoes the sum in sizeFromContents(): 124 x 37 gives back 100 x 20 for the text.
        return option->rect.adjusted(kInputPadH, kInputPadV, -kInputPadH, -kInputPadV - kUnderline);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl sub, const QWidget* widget) const {
    if (control == CC_ComboBox && plainCombo(option)) {
        const QRect r = option->rect;
        switch (sub) {
            case SC_ComboBoxArrow:
                // Computed for left-to-right and mirrored by visualRect() otherwise. In a combo
                // box 144 wide the arrow spans 118 to 138, leaving 6 pixels at the edge.
                return visualRect(option->direction, r,
                                  QRect(r.right() + 1 - kInputPadH / 2 - kArrowWidth, r.top(),
                                        kArrowWidth, r.height() - kUnderline));
            case SC_ComboBoxEditField:
                // Ends where the arrow begins: with a width of 144 the text gets 12 to 118.
                return visualRect(
                    option->direction, r,
                    r.adjusted(kInputPadH, 0, -kInputPadH / 2 - kArrowWidth, -kUnderline));
            case SC_ComboBoxFrame:
                return r;
            default:
                break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelLineEdit && framedLineEdit(option)) {
        drawInputPanel(painter, option->rect, option->palette);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == CE_PushButtonLabel) {
        // The caller goes on using this painter, so the heavier weight must not outlast the label.
        painter->save();
        QFont font = painter->font();
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox && plainCombo(option)) {
        // Paints panel and arrow only; QComboBox draws its current text in a separate step, as a
        // control element.
        drawInputPanel(painter, option->rect, option->palette);
        // Copies just the base part of the option, so the new rectangle and colour leave the
        // caller's option untouched.
        QStyleOption arrow(*option);
        arrow.rect = subControlRect(control, option, SC_ComboBoxArrow, widget);
        // An odd-sized box around the centre pixel: 5 + 1 + 5 across and 3 + 1 + 3 down.
        arrow.rect = QRect(arrow.rect.center() - QPoint(5, 3), QSize(11, 7));
        arrow.palette.setColor(QPalette::ButtonText, option->palette.color(QPalette::Text));
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void installThemeStyle() {
    // A repeated call changes nothing while a ThemeStyle is in place. QApplication takes ownership
    // of the new style.
    if (!qobject_cast<ThemeStyle*>(QApplication::style())) {
        QApplication::setStyle(new ThemeStyle);
    }
}

}  // namespace quillon
