#include "pages/status_bar/status_bar.h"

#include "core/detached_task.h"
#include "core/registry.h"
#include "core/repaint_pacer.h"
#include "device/comm/tcp_endpoint.h"
#include "pages/status_bar/record_button.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "widgets/accessible_role.h"
#include "widgets/elided_label.h"
#include "widgets/enter_press.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

constexpr int kIconSize = 20;
constexpr int kDotSize = 16;
constexpr int kTextPixels = 12;

constexpr double kRing = 1.5;

// The state dot: a filled circle in the colour it is given.
class StateDot : public QWidget {
public:
    explicit StateDot(QWidget* parent) : QWidget(parent) { setFixedSize(kDotSize, kDotSize); }

    QColor color() const { return _color; }
    void setColor(const QColor& color) {
        if (color != _color) {
            _color = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Ringed in the text colour: the green and the red alone stand out
        // from a light band by less than 3:1.
        painter.setPen(QPen(StatusBar::ringColour(themeOf(this)), kRing));
        painter.setBrush(_color);
        painter.drawEllipse(QRectF(rect()).adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    }

private:
    QColor _color = StatusBar::kDisconnectedColor;
};

// `minChars` < 0: never shorter than its text.
QLabel* textLabel(QWidget* parent, int minChars, Qt::TextElideMode mode = Qt::ElideRight) {
    const bool shrinks = minChars >= 0;
    QLabel* label = shrinks ? new ElidedLabel(parent, mode, minChars) : new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(kTextPixels);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setSizePolicy(shrinks ? QSizePolicy::Preferred : QSizePolicy::Minimum,
                         QSizePolicy::Preferred);
    return label;
}

QToolButton* actionButton(const QString& name, std::function<void()> onPressed, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAccessibleName(name);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(StatusBar::kHeight - 4, StatusBar::kHeight - 4);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    // The pressed wash in the bar's red, which the palette cannot express.
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 14px; background: transparent; }"
        "QToolButton:hover, QToolButton:focus { background: rgba(255, 102, 122, 40); }"
        "QToolButton:pressed { background: rgba(255, 102, 122, 110); }"));
    pressOnEnter(button);
    deferAccessiblePress(button);  // "Export" opens a folder dialog
    QObject::connect(button, &QToolButton::clicked, parent, std::move(onPressed));
    return button;
}

}  // namespace

QColor StatusBar::ringColour(const Theme& theme) {
    QColor ring = theme.onSurface;
    ring.setAlphaF(0.7);
    return ring;
}

StatusBar::StatusBar(Registry& registry, QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // Counters are read, not watched: ten refreshes a second keep them live
    // without relaying out the band at the traffic's rate. A state change
    // after a quiet spell is still shown on the next pass of the loop.
    _pacer = new RepaintPacer(this, kRefreshIntervalMs);
    connect(_pacer, &RepaintPacer::due, this, &StatusBar::refresh);
    // The counters move with the traffic, the rest with the link; clearing
    // the received data resets the counters, which reports them too.
    _connector = registry.read(connectionProvider);
    connect(_connector, &DeviceConnector::stateChanged, this, [this] {
        _linkDirty = true;
        _dirty = true;
        _pacer->request();
    });
    connect(_connector, &DeviceConnector::countersChanged, this, [this] {
        _dirty = true;
        _pacer->request();
    });
    _data = registry.read(responseDataProvider);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);
    _icon = new QLabel(this);
    _icon->setFixedSize(kIconSize, kIconSize);
    // A port's name and a link's port are at the end, and say the most.
    _target = textLabel(this, 10, Qt::ElideLeft);
    _dot = new StateDot(this);
    _since = textLabel(this, 0);
    _counters = textLabel(this, -1);
    _counters->setFixedHeight(kHeight);
    _export = actionButton(
        tr("Export"),
        [this, &registry] { startDetached(registry, _data->exportToTxt(), "Exporting"); }, this);
    _clear = actionButton(
        tr("Clear"),
        [this] {
            _data->clearResponseWindow();
            // Zero at once, not a frame later.
            refresh();
        },
        this);

    row->addWidget(_icon);
    row->addWidget(_target);
    row->addWidget(_dot);
    row->addWidget(_since);
    row->addStretch(1);
    row->addWidget(_counters);
    row->addSpacing(4);
    row->addWidget(new RecordButton(registry, this));
    row->addWidget(_export);
    row->addWidget(_clear);

    applyTheme();
    refresh();
}

StatusBar::~StatusBar() = default;

void StatusBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_dirty || _linkDirty) {
        refresh();
    }
}

void StatusBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyTheme();
    }
}

void StatusBar::applyTheme() {
    if (!_clear) {
        return;  // palette changes while the constructor sets up the band
    }
    const Theme& theme = themeOf(this);
    _icon->setPixmap(tintedIcon(_serial ? IconName::usbStick : IconName::cable, theme)
                         .pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    _export->setIcon(tintedIcon(IconName::download, theme));
    _clear->setIcon(tintedIcon(IconName::bin, theme));
}

void StatusBar::refresh() {
    // Hidden bars catch up when shown.
    _dirty = !isVisible();
    if (std::exchange(_linkDirty, _dirty)) {
        refreshLink();
    }
    showCounters(QStringLiteral("Rx: %1 byte / Tx: %2 byte")
                     .arg(_connector->rxCount())
                     .arg(_connector->txCount()));
}

void StatusBar::refreshLink() {
    const auto& settings = _connector->connectionSettings();
    const bool serial = settings && settings->connType == ConnectionType::serial;
    QString target;
    if (serial) {
        target = settings->serialPort.value_or(QString());
    } else if (settings) {
        target = tcpLinkText(settings->ipAddr.value_or(QString()), settings->ipPort);
    } else {
        target = QStringLiteral(":");
    }
    if (serial != _serial || _icon->pixmap().isNull()) {
        _serial = serial;
        applyTheme();
        _icon->setAccessibleName(serial ? tr("Serial link") : tr("Network link"));
    }
    if (_target->text() != target) {
        _target->setText(target);
        _target->setToolTip(target);
        _target->setAccessibleName(target);
    }

    const bool connected = _connector->connectionState() == DeviceConnectionState::connected;
    static_cast<StateDot*>(_dot)->setColor(connected ? kConnectedColor : kDisconnectedColor);
    const QString dotName = connected ? tr("Connected") : tr("Not connected");
    if (_dot->accessibleName() != dotName) {
        _dot->setAccessibleName(dotName);
    }

    QString since;
    if (connected && _connector->connectedSince()) {
        since = QStringLiteral("Connected since: ") +
                QLocale(QLocale::English, QLocale::UnitedStates)
                    .toString(_connector->connectedSince()->time(), QStringLiteral("HH:mm:ss"));
    }
    if (_since->text() != since) {
        _since->setText(since);
    }
}

// The counters' label has a fixed size, so a new text repaints the label
// alone; the band is laid out again only when the text outgrows its room or
// leaves much of it empty. The room comes in steps of two digits, so counts
// that grow digit by digit do not move the buttons beside them each time.
void StatusBar::showCounters(const QString& text) {
    if (_counters->text() == text) {
        return;
    }
    const int step = 2 * _counters->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int needed = _counters->fontMetrics().horizontalAdvance(text) + 1;
    const int room = (needed + step - 1) / std::max(step, 1) * std::max(step, 1);
    if (room != _counters->maximumWidth()) {
        _counters->setFixedWidth(room);
    }
    _counters->setText(text);
}

QString StatusBar::targetText() const {
    return _target->text();
}

QColor StatusBar::dotColor() const {
    return static_cast<StateDot*>(_dot)->color();
}

QString StatusBar::connectedSinceText() const {
    return _since->text();
}

QString StatusBar::countersText() const {
    return _counters->text();
}

}  // namespace quillon
