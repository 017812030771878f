/*
 * Runs the filter row: typed text goes straight to the notifier, and updateError() compares the
 * field with the pattern the notifier holds. The field keeps whatever was typed, so a difference
 * between the two is what marks a pattern as not in force. The magnifier and the underline are
 * painted by this widget rather than by the field, which is why the field's focus events are
 * watched and lead to a repaint here.
 */
#include "pages/response_pane/response_filter.h"

#include "core/registry.h"
#include "pages/response_pane/filter_popup.h"
#include "provider/response_data_notifier.h"
#include "widgets/accessible_role.h"
#include "widgets/enter_press.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace quillon {

namespace {
// The picture's size and the strip kept free for it at the field's left: 26 leaves 4 pixels on
// either side of 18.
constexpr int kMagnifierSize = 18;
constexpr int kMagnifierRoom = 26;
}  // namespace

ResponseFilter::ResponseFilter(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _data(registry.read(responseDataProvider)),
      _field(new QLineEdit(this)),
      _options(new QToolButton(this)) {
    setObjectName(QStringLiteral("responseFilter"));
    _field->setObjectName(QStringLiteral("responseFilterField"));
    _field->setPlaceholderText(QStringLiteral("Filter"));
    _field->setAccessibleName(QStringLiteral("Filter"));
    _field->setFrame(false);
    // The magnifier is drawn under the field's text margin: a picture only,
    // never a button that a screen reader could press to no effect.
    _field->setTextMargins(kMagnifierRoom, 0, 0, 0);
    // The underline is painted by this widget, under the whole row.
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field lies over this widget, so it needs a clear background for the magnifier to show
    // through.
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    _field->installEventFilter(this);

    _options->setObjectName(QStringLiteral("filterOptions"));
    _options->setIconSize(QSize(18, 18));
    _options->setAutoRaise(true);
    _options->setToolTip(QStringLiteral("Filter settings"));
    _options->setAccessibleName(QStringLiteral("Filter settings"));
    _options->setFocusPolicy(Qt::StrongFocus);
    _options->setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(2);
    row->addWidget(_field, 1);
    row->addWidget(_options);
    setFixedHeight(30);
    setFocusProxy(_field);
    applyTheme();

    // The active pattern comes back when the field is built anew.
    if (!_data->rxFilter().isEmpty()) {
        _field->setText(_data->rxFilter());
    }
    // textEdited comes from the user's typing and not from setText(), so restoring the pattern
    // above does not write it back.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        _data->setRxFilter(text);
        // Needed besides the filterChanged connection: the result also depends on the field's
        // text, which has just changed whatever the notifier made of it.
        updateError();
    });
    pressOnEnter(_options);
    deferAccessiblePress(_options);
    connect(_options, &QToolButton::clicked, this, &ResponseFilter::openOptions);
    connect(_data, &ResponseDataNotifier::filterChanged, this, &ResponseFilter::updateError);
    connect(_data, &ResponseDataNotifier::filterGaveUp, this, &ResponseFilter::updateError);
    connect(_data, &ResponseDataNotifier::cleared, this, &ResponseFilter::updateError);
    updateError();
}

void ResponseFilter::updateError() {
    const bool gaveUp = _data->filter().matchGaveUp();
    // With "(" typed while an older pattern stays in force the texts differ and the error shows.
    // Typing the pattern in force again ends it, unless matching gave up.
    const bool error = _field->text() != _data->rxFilter() || gaveUp;
    // Says why the underline is red although the pattern compiled.
    const QString tip =
        gaveUp ? QStringLiteral("Too complex for some lines: they are hidden") : QString();
    if (_field->toolTip() != tip) {
        _field->setToolTip(tip);
    }
    if (error != _error) {
        _error = error;
        update();
    }
}

// The icons follow the theme's text colour.
void ResponseFilter::applyTheme() {
    const Theme& theme = themeOf(this);
    _magnifier = tintedIcon(IconName::magnifier, theme);
    // The magnifier is painted by this widget and needs the update; the button repaints itself
    // when its icon is set.
    update();
    _options->setIcon(tintedIcon(IconName::dots, theme));
}

void ResponseFilter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new parent counts too, since the theme is looked up from this widget and may differ there.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
}

void ResponseFilter::openOptions() {
    showFilterPopup(_registry, this);
}

bool ResponseFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();  // the underline is thicker while the field has the focus
    }
    // The events are only observed: the base class lets them through, so the field still handles
    // its own focus.
    return QWidget::eventFilter(watched, event);
}

void ResponseFilter::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    const bool focused = _field->hasFocus();
    QColor colour = theme.onSurface;
    // An error wins over the focus colour, and it is drawn two pixels thick even without the
    // focus.
    if (_error) {
        colour = theme.errorText;
    } else if (focused) {
        colour = theme.accent;
    } else {
        colour.setAlpha(110);
    }
    const int thickness = focused || _error ? 2 : 1;
    painter.fillRect(QRect(0, height() - thickness, width(), thickness), colour);
    const QRect field = _field->geometry();
    QRect picture(QPoint(0, 0), QSize(kMagnifierSize, kMagnifierSize));
    // The field's geometry is in this widget's coordinates, so the picture's centre lies 13 pixels
    // in from the field's left edge.
    picture.moveCenter(QPoint(field.left() + kMagnifierRoom / 2, field.center().y()));
    _magnifier.paint(&painter, picture);
}

}  // namespace quillon
