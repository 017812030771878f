/*
 * Lets the user start and stop a capture with one toggle button and shows the growing size of its
 * file. Toggling only passes the wish on to the capture notifier; refresh() then reads the real
 * state back and brings button, tooltip and size text in line with it. The notifier's change
 * signal and a timer that runs only while recording lead to the same refresh(), so no copy of the
 * recording state is kept here.
 */
#include "pages/status_bar/record_button.h"

#include "core/registry.h"
#include "provider/capture_notifier.h"
#include "widgets/elided_label.h"
#include "widgets/enter_press.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace quillon {

namespace {

constexpr int kIconSize = 20;
constexpr int kButtonSize = 28;
constexpr int kSizeRefreshMs = 250;
const QColor kRecordRed{0xFFFF667A};

// A red dot to start, a square in the text colour to stop, as recorders show.
QIcon recordIcon(bool recording, const QColor& ink, qreal ratio) {
    // Sized in device pixels but painted in units of 20 by 20: a ratio of 2 gives 40 by 40 pixels,
    // and the shapes below keep their coordinates.
    QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (recording) {
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(5, 5, 10, 10), 1.5, 1.5);
    } else {
        painter.setBrush(kRecordRed);
        painter.drawEllipse(QRectF(4, 4, 12, 12));
    }
    return QIcon(pixmap);
}

}  // namespace

QString RecordButton::formatSize(qint64 bytes) {
    // The locale is fixed, so the text does not change with the system's language. Units step by
    // 1024 with one decimal: 1536 gives "1.5 kB".
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

RecordButton::RecordButton(Registry& registry, QWidget* parent) : QWidget(parent) {
    _capture = registry.read(captureProvider);
    _button = new QToolButton(this);
    _button->setObjectName(QStringLiteral("recordButton"));
    _button->setCheckable(true);
    _button->setAutoRaise(true);
    _button->setFocusPolicy(Qt::StrongFocus);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setIconSize(QSize(kIconSize, kIconSize));
    _button->setFixedSize(kButtonSize, kButtonSize);
    // The same washes as the bar's other buttons.
    _button->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 14px; background: transparent; }"
        "QToolButton:hover, QToolButton:focus { background: rgba(255, 102, 122, 40); }"
        "QToolButton:pressed { background: rgba(255, 102, 122, 110); }"));
    // The size text gives way first when the bar is narrow, so the byte
    // counters beside it keep their room.
    _size = new ElidedLabel(this);
    _size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _size->setObjectName(QStringLiteral("recordSize"));
    QFont font = _size->font();
    font.setPixelSize(12);
    _size->setFont(font);
    _size->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(_size);
    row->addWidget(_button);

    pressOnEnter(_button);
    // toggled, not clicked: the accessibility action "Toggle" flips the state
    // without a click, and must record all the same.
    connect(_button, &QToolButton::toggled, this, [this](bool on) {
        // The state is compared first, so a toggle that already agrees with the capture neither
        // starts nor stops it again.
        if (on && !_capture->isRecording()) {
            _capture->startRecording();
        } else if (!on && _capture->isRecording()) {
            _capture->stopRecording();
        }
        // Needed even if the capture did not change: after a failed start the button is still
        // checked, and this unchecks it.
        refresh();
    });
    _sizeTimer = new QTimer(this);
    _sizeTimer->setInterval(kSizeRefreshMs);
    connect(_sizeTimer, &QTimer::timeout, this, &RecordButton::refresh);
    connect(_capture, &Notifier::changed, this, &RecordButton::refresh);
    // Comes last because it uses the button, the label and the timer; it also draws the first
    // icon.
    refresh();
}

QString RecordButton::sizeText() const {
    // The label keeps its last text after a recording, so its visibility decides. isVisibleTo()
    // also holds while the window itself is not shown.
    return _size->isVisibleTo(this) ? _size->text() : QString();
}

void RecordButton::refresh() {
    const bool recording = _capture->isRecording();
    const QString name = recording ? QStringLiteral("Stop recording") : QStringLiteral("Record");
    // Shows what is, also when starting failed.
    if (_button->isChecked() != recording) {
        // Without the blocker, setChecked() would emit toggled and run the handler, and with it
        // refresh(), from inside this call.
        const QSignalBlocker block(_button);
        _button->setChecked(recording);
    }
    // The name doubles as the mark of a changed state. It is empty at first, so the first call
    // sets the icon too, while later timer ticks do not redraw it.
    if (_button->accessibleName() != name) {
        _button->setAccessibleName(name);
        applyIcon();
    }
    const QString tip = recording ? _capture->currentPath() : name;
    if (_button->toolTip() != tip) {
        _button->setToolTip(tip);
    }
    if (recording) {
        const QString size = formatSize(_capture->currentFileBytes());
        // Many ticks round to the same text; skipping those spares the label and the layout
        // needless work.
        if (_size->text() != size) {
            _size->setText(size);
            _size->setAccessibleName(QStringLiteral("Capture size ") + size);
        }
        if (!_sizeTimer->isActive()) {
            _sizeTimer->start();
        }
    } else {
        _sizeTimer->stop();
    }
    // Shown after the text is set, so the size of an earlier recording does not appear first.
    _size->setVisible(recording);
}

void RecordButton::applyIcon() {
    _button->setIcon(recordIcon(_capture->isRecording(), palette().color(QPalette::WindowText),
                                devicePixelRatioF()));
}

void RecordButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The stop square is painted into the pixmap in the palette's text colour, so a new palette
    // needs a new icon.
    if (event->type() == QEvent::PaletteChange) {
        applyIcon();
    }
}

}  // namespace quillon
