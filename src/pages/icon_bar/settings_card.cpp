#include "pages/icon_bar/settings_card.h"

#include "widgets/overlay_dialog.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

namespace {
constexpr char kErrorProperty[] = "quillonErrorText";
constexpr int kRadius = 10;
constexpr double kTitleScale = 1.4;
constexpr int kMinWidth = 380;
}  // namespace

QSize FittingScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    QSize size = widget() ? widget()->sizeHint() : QSize(0, 0);
    // Room for the vertical bar, so a short window does not also need a
    // horizontal one.
    size.rwidth() += verticalScrollBar()->sizeHint().width();
    return size + QSize(frame, frame);
}

QSize FittingScrollArea::minimumSizeHint() const {
    const QSize full = sizeHint();
    return QSize(full.width(), std::min(full.height(), 80));
}

void FittingScrollArea::keepInView(const QList<QWidget*>& widgets) {
    _kept.clear();
    for (QWidget* w : widgets) {
        _kept.append(w);
    }
    refit();
    // Widgets just shown are placed once the layouts have run.
    QTimer::singleShot(0, this, &FittingScrollArea::refit);
}

void FittingScrollArea::refit() {
    // Rows shown inside the content change the height the area wants, but
    // nothing tells the card: its layout asks again, and the content is
    // sized anew (scrolled rather than squeezed when the card cannot grow).
    updateGeometry();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    ensureKeptInView();
}

void FittingScrollArea::ensureKeptInView() {
    // The last first, then the first: scrolling as little as it can, the
    // area shows both when they fit and the first when they do not.
    for (auto it = _kept.crbegin(); it != _kept.crend(); ++it) {
        if (*it && (*it)->isVisible()) {
            ensureWidgetVisible(*it, 0, 8);
        }
    }
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget()) {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();  // the widget's parent is the viewport, which tells nobody
        } else if (event->type() == QEvent::Resize) {
            ensureKeptInView();
        }
    }
    return handled;
}

void FittingScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    ensureKeptInView();
}

SettingsCard::SettingsCard(const QString& title, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);

    setAccessibleName(title);  // names the dialog it is shown in
    _title = new QLabel(title);
    _title->setObjectName(QStringLiteral("settingsTitle"));
    _title->setAccessibleName(title);
    _titleRow = new QHBoxLayout;
    _titleRow->setContentsMargins(0, 0, 0, 0);
    _titleRow->addWidget(_title, 1);

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("settingsBody"));
    inner->setAutoFillBackground(false);
    _body = new QVBoxLayout(inner);
    _body->setContentsMargins(0, 4, 8, 4);
    _body->setSpacing(12);

    _scroll = new FittingScrollArea;
    _scroll->setObjectName(QStringLiteral("settingsScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the rows; the area scrolls to whichever has the focus.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidget(inner);
    inner->setAutoFillBackground(false);  // setWidget turns it on
    // The card paints the surface; the scroll area stays see-through.
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);

    _buttons = new QHBoxLayout;
    _buttons->setContentsMargins(0, 0, 0, 0);
    _buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 16, 16);
    column->setSpacing(16);
    column->addLayout(_titleRow);
    column->addWidget(_scroll, 1);
    column->addLayout(_buttons);
    applyTheme();
}

QSize SettingsCard::sizeHint() const {
    // Not narrower than the other in-window dialogs.
    return QWidget::sizeHint().expandedTo(QSize(kMinWidth, 0));
}

void SettingsCard::setTitleWidget(QWidget* widget) {
    _titleRow->addWidget(widget, 0, Qt::AlignRight | Qt::AlignVCenter);
}

QLabel* SettingsCard::addRow(const QString& label, QWidget* control, const QString& tooltip) {
    if (!_grid) {
        _grid = new QGridLayout;
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setHorizontalSpacing(16);
        _grid->setVerticalSpacing(10);
        _grid->setColumnStretch(2, 1);
        _body->addLayout(_grid);
    }
    auto* text = new QLabel(label);
    text->setBuddy(control);
    control->setAccessibleName(label);
    if (!tooltip.isEmpty()) {
        text->setToolTip(tooltip);
        control->setToolTip(tooltip);
        control->setAccessibleDescription(tooltip);
    }
    const int row = _grid->rowCount();
    _grid->addWidget(text, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    _grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    return text;
}

QPushButton* SettingsCard::addButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    _buttons->addWidget(button);
    return button;
}

void SettingsCard::markAsError(QLabel* label) {
    label->setProperty(kErrorProperty, true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, themeOf(label).errorText);
    label->setPalette(pal);
}

void SettingsCard::evenOutChoiceWidths() {
    if (!_grid) {
        return;
    }
    QList<QComboBox*> boxes;
    int widest = 0;
    for (int row = 0; row < _grid->rowCount(); ++row) {
        QLayoutItem* item = _grid->itemAtPosition(row, 1);
        if (auto* box = item ? qobject_cast<QComboBox*>(item->widget()) : nullptr) {
            boxes.append(box);
            widest = std::max(widest, box->sizeHint().width());
        }
    }
    for (QComboBox* box : boxes) {
        box->setMinimumWidth(widest);
    }
}

void SettingsCard::keepInView(const QList<QWidget*>& widgets) {
    _scroll->keepInView(widgets);
}

void SettingsCard::closeDialog() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<OverlayDialog*>(w)) {
            dialog->closeDialog();
            return;
        }
    }
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, themeOf(this).surface);
}

void SettingsCard::mousePressEvent(QMouseEvent*) {
    // Presses on the card never reach the page that dismisses the dialog.
}

void SettingsCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
    QWidget::changeEvent(event);
}

void SettingsCard::showEvent(QShowEvent* event) {
    applyTheme();
    QWidget::showEvent(event);
}

void SettingsCard::applyTheme() {
    // The card carries the palette of its frame's theme itself: a palette set
    // on the frame does not reach widgets parented into it later.
    const Theme& theme = themeOf(this);
    if (!_themed || theme.dark != _dark) {
        _themed = true;
        _dark = theme.dark;
        QPalette palette = themePalette(theme);
        palette.setColor(QPalette::Window, theme.surface);
        setPalette(palette);
    }
    // Labels with a colour of their own keep it through setPalette above.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property(kErrorProperty).toBool()) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, theme.errorText);
            label->setPalette(pal);
        }
    }
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * kTitleScale);
    _title->setFont(titleFont);
}

}  // namespace quillon
