/*
 * Turns the state of the current repeat into one line of text beside a stop button. The notifier's
 * change signal goes to the pacer, and the pacer's due signal runs refresh(), so a fast repeat
 * does not relabel the strip on each send. refresh() reads the sender afresh each time and hides
 * the strip when nothing runs. The button just calls stop() and leaves the hiding to refresh().
 */
#include "pages/command_pane/repeat_strip.h"

#include "core/registry.h"
#include "core/repaint_pacer.h"
#include "provider/repeat_notifier.h"
#include "view_logic/command_text.h"
#include "widgets/elided_label.h"
#include "widgets/enter_press.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillon {

namespace {

constexpr int kShownCommandChars = 40;

}  // namespace

// Optional parts drop out: with the label "ver", 1000 ms, times 5, sent 2 and skipped 1 the end
// reads "1000 ms: 2 of 5 sent, 1 skipped"; with times 0 and skipped 0 it is "1000 ms: 2 sent".
QString RepeatStrip::describe(const QStringList& commands, int intervalMs, int times, qint64 sent,
                              qint64 skipped) {
    QStringList labels;
    for (const QString& command : commands) {
        labels.append(CommandText::shownCommand(command));
    }
    QString shown = labels.join(QStringLiteral(" | "));
    // The limit applies to the joined labels, not to each one; a cut text is 41 characters with
    // its ellipsis.
    if (shown.size() > kShownCommandChars) {
        shown = shown.left(kShownCommandChars) + QChar(0x2026);
    }
    QString text = QStringLiteral("Sending \u201C%1\u201D every %2 ms: %3")
                       .arg(shown)
                       .arg(intervalMs)
                       .arg(sent);
    if (times > 0) {
        text += QStringLiteral(" of %1").arg(times);
    }
    text += QStringLiteral(" sent");
    if (skipped > 0) {
        text += QStringLiteral(", %1 skipped").arg(skipped);
    }
    return text;
}

RepeatStrip::RepeatStrip(Registry& registry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("repeatStrip"));
    setAccessibleName(QStringLiteral("Sending repeatedly"));
    _repeat = registry.read(repeatProvider);
    _status = new ElidedLabel(this, Qt::ElideMiddle);
    _status->setObjectName(QStringLiteral("repeatStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _stop = new QPushButton(QStringLiteral("Stop repeating"), this);
    _stop->setAccessibleName(_stop->text());
    _stop->setAutoDefault(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addWidget(_status, 1);
    row->addWidget(_stop);
    pressOnEnter(_stop);
    connect(_stop, &QPushButton::clicked, this, [this] { _repeat->stop(); });

    _pacer = new RepaintPacer(this);
    connect(_pacer, &RepaintPacer::due, this, &RepeatStrip::refresh);
    connect(_repeat, &Notifier::changed, _pacer, &RepaintPacer::request);
    // Sets the first state directly, without waiting for a change signal.
    refresh();
}

QString RepeatStrip::statusText() const {
    return _status->text();
}

void RepeatStrip::refresh() {
    const RepeatSender& sender = _repeat->sender();
    if (!sender.isRunning()) {
        setVisible(false);
        return;
    }
    const QString text = describe(sender.commands(), sender.intervalMs(), sender.times(),
                                  sender.sentCount(), sender.skippedCount());
    if (_status->text() != text) {
        _status->setText(text);
        _status->setAccessibleName(text);
    }
    setVisible(true);
}

}  // namespace quillon
