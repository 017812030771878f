#include "pages/response_pane/filter_popup.h"

#include "core/registry.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/theme.h"
#include "provider/response_data_notifier.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillon {

FilterSwitch::FilterSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void FilterSwitch::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const double radius = track.height() / 2;
    QColor trackColour = isChecked() ? theme.primary : theme.onSurface;
    if (!isChecked()) {
        trackColour.setAlpha(60);
    } else if (theme.dark) {
        trackColour = theme.primary.lighter(120);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, radius, radius);
    const double d = track.height() + 4;
    const double x = isChecked() ? track.right() - d + 2 : track.left() - 2;
    painter.setBrush(isChecked() ? theme.onPrimary : theme.surface);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.drawEllipse(QRectF(x, track.center().y() - d / 2, d, d));
    if (hasFocus()) {
        painter.setPen(QPen(theme.dark ? theme.secondary : theme.primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 13, 13);
    }
}

FilterPopup::FilterPopup(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _data(registry.read(responseDataProvider)),
      _caseSensitive(new FilterSwitch),
      _unicode(new FilterSwitch),
      _dotAll(new FilterSwitch) {
    setObjectName(QStringLiteral("filterPopup"));
    const Theme& theme = themeOf(parent ? parent : this);
    auto* title = new QLabel(QStringLiteral("Filter settings"));
    title->setObjectName(QStringLiteral("filterPopupTitle"));
    QFont titleFont = themeFont(theme);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    const std::pair<const char*, FilterSwitch*> rows[] = {
        {"Case sensitive:", _caseSensitive},
        {"Unicode:", _unicode},
        {"Dot all:", _dotAll},
    };
    int r = 0;
    for (const auto& [label, toggle] : rows) {
        const QString text = QString::fromLatin1(label);
        auto* caption = new QLabel(text);
        caption->setBuddy(toggle);
        toggle->setAccessibleName(text.chopped(1));
        toggle->setToolTip(text.chopped(1));
        grid->addWidget(caption, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(toggle, r, 1, Qt::AlignRight | Qt::AlignVCenter);
        ++r;
    }
    connect(_caseSensitive, &QAbstractButton::toggled, this,
            [this](bool on) { _data->setFilterCaseSensitive(on); });
    connect(_unicode, &QAbstractButton::toggled, this,
            [this](bool on) { _data->setFilterUnicode(on); });
    connect(_dotAll, &QAbstractButton::toggled, this,
            [this](bool on) { _data->setFilterDotAll(on); });
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.onSurface);
        label->setPalette(pal);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 22);
    column->setSpacing(16);
    column->addWidget(title);
    column->addLayout(grid);
    setMinimumWidth(280);
    setTabOrder(_caseSensitive, _unicode);
    setTabOrder(_unicode, _dotAll);

    syncSwitches();
    connect(_data, &ResponseDataNotifier::filterChanged, this, &FilterPopup::syncSwitches);
}

void FilterPopup::syncSwitches() {
    const std::pair<FilterSwitch*, bool> states[] = {
        {_caseSensitive, _data->isFilterCaseSensitive()},
        {_unicode, _data->isFilterUnicode()},
        {_dotAll, _data->isFilterDotAll()},
    };
    for (const auto& [toggle, on] : states) {
        if (toggle->isChecked() != on) {
            const QSignalBlocker block(toggle);
            toggle->setChecked(on);
        }
    }
}

void FilterPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, themeOf(this).surface);
}

// Presses on the card must not reach the dismissing page beneath.
void FilterPopup::mousePressEvent(QMouseEvent*) {}

void showFilterPopup(Registry& registry, QWidget* context) {
    showScaffoldDialog(context, new FilterPopup(registry, context));
}

}  // namespace quillon
