/*
 * Builds a card with three option switches and keeps it in step with the response filter in both
 * directions. A flip of a switch goes to the matching setter of the notifier, and the notifier's
 * filterChanged leads back to syncSwitches(), which sets the switches from the stored state. The
 * card keeps no copy of the options, so the notifier stays the one place that holds them.
 * showFilterPopup() makes the card and hands it to the scaffold dialog.
 */
#include "pages/response_pane/filter_popup.h"

#include "core/registry.h"
#include "provider/response_data_notifier.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillon {

FilterPopup::FilterPopup(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _data(registry.read(responseDataProvider)),
      _caseSensitive(new ToggleSwitch(ToggleSwitch::Style::filled)),
      _unicode(new ToggleSwitch(ToggleSwitch::Style::filled)),
      _dotAll(new ToggleSwitch(ToggleSwitch::Style::filled)) {
    setObjectName(QStringLiteral("filterPopup"));
    setAccessibleName(QStringLiteral("Filter settings"));  // names the dialog it is shown in
    const Theme& theme = themeOf(parent ? parent : this);
    auto* title = new QLabel(QStringLiteral("Filter settings"));
    title->setObjectName(QStringLiteral("filterPopupTitle"));
    QFont titleFont = themeFont(theme);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    const std::pair<const char*, ToggleSwitch*> rows[] = {
        {"Case sensitive:", _caseSensitive},
        {"Unicode:", _unicode},
        {"Dot all:", _dotAll},
    };
    int r = 0;
    for (const auto& [label, toggle] : rows) {
        const QString text = QString::fromLatin1(label);
        auto* caption = new QLabel(text);
        caption->setBuddy(toggle);
        // Drops the caption's colon, so "Dot all:" is announced as "Dot all". A label listed
        // without a colon would lose its last letter here.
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

    // The toggled connections above are already live, but a switch that changes here can only
    // write back the value just read from the notifier.
    syncSwitches();
    connect(_data, &ResponseDataNotifier::filterChanged, this, &FilterPopup::syncSwitches);
}

void FilterPopup::syncSwitches() {
    // All three states are read before the first switch is touched, so a signal from one switch
    // cannot alter what the others are compared with.
    const std::pair<ToggleSwitch*, bool> states[] = {
        {_caseSensitive, _data->isFilterCaseSensitive()},
        {_unicode, _data->isFilterUnicode()},
        {_dotAll, _data->isFilterDotAll()},
    };
    for (const auto& [toggle, on] : states) {
        // Ends the round trip: when a click comes back here as filterChanged, the switch already
        // agrees and is left alone.
        if (toggle->isChecked() != on) {
            toggle->setOn(on);
        }
    }
}

// Fills the rounded card only; the corners outside the curve are left unpainted.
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
