/*
 * Shows the progress of a running sequence and ties the editor to it. Changes from the notifier
 * pass through the pacer to refresh(), which rebuilds the text, moves the line mark in the editor
 * and shows or hides the strip. While the runner has a deadline, a timer calls refresh() as well,
 * because the time left shrinks without any change signal. F5 and the menu item both end in
 * runSequenceFromEditor(), which picks the lines and hands them to the notifier; Escape and the
 * button call its stop().
 */
#include "pages/command_pane/sequence_strip.h"

#include "core/registry.h"
#include "core/repaint_pacer.h"
#include "pages/command_pane/command_editor.h"
#include "provider/sequence_notifier.h"
#include "view_logic/sequence_lines.h"
#include "widgets/elided_label.h"
#include "widgets/enter_press.h"
#include "widgets/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace quillon {

namespace {

const QKeySequence kRunKey(Qt::Key_F5);
// The time left is shown to a tenth of a second.
constexpr int kTickMs = 100;

}  // namespace

// A negative dueMs() means no deadline, so no time is added. With dueMs() at 5400 and nowMs() at
// 4000, 1400 ms are left and the text ends in ", 1.4 s left".
QString SequenceStrip::describe(const SequenceRunner& runner) {
    QString text = QStringLiteral("Line %1: ").arg(runner.currentLine());
    const QString waiting = runner.waitingFor();
    if (waiting.isEmpty()) {
        return text + QStringLiteral("running");
    }
    // Only a wait text that opens with a quotation mark needs "waiting for " before it; any other
    // is shown as it stands.
    text += waiting.startsWith(u'\u201C') ? QStringLiteral("waiting for ") + waiting : waiting;
    if (runner.dueMs() >= 0) {
        // Held at zero, since a refresh may come after the deadline has passed but before the
        // runner has moved on.
        const qint64 left = std::max<qint64>(0, runner.dueMs() - runner.nowMs());
        text += QStringLiteral(", %1 s left").arg(QString::number(double(left) / 1000.0, 'f', 1));
    }
    return text;
}

SequenceStrip::SequenceStrip(Registry& registry, CommandEditor* editor, QWidget* parent)
    : QWidget(parent), _sequence(registry.read(sequenceProvider)), _editor(editor) {
    setObjectName(QStringLiteral("sequenceStrip"));
    setAccessibleName(QStringLiteral("Running a sequence"));
    _status = new ElidedLabel(this, Qt::ElideMiddle);
    _status->setObjectName(QStringLiteral("sequenceStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _stop = new QPushButton(QStringLiteral("Stop"), this);
    _stop->setAccessibleName(_stop->text());
    _stop->setToolTip(QStringLiteral("Stop the sequence (Escape)"));
    _stop->setAutoDefault(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addWidget(_status, 1);
    row->addWidget(_stop);
    pressOnEnter(_stop);
    connect(_stop, &QPushButton::clicked, this, [this] { _sequence->stop(); });

    // Escape stops from the editor and from the strip; only while running,
    // so it does not take the key from anything else.
    for (QWidget* owner : {static_cast<QWidget*>(editor), static_cast<QWidget*>(this)}) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), owner);
        // The editor's shortcut works while the editor itself has the focus. The strip's must
        // include its children, because there the focus sits on the Stop button.
        escape->setContext(owner == editor ? Qt::WidgetShortcut : Qt::WidgetWithChildrenShortcut);
        escape->setEnabled(false);
        connect(escape, &QShortcut::activated, this, [this] { _sequence->stop(); });
        connect(_sequence, &Notifier::changed, escape,
                [this, escape] { escape->setEnabled(_sequence->isRunning()); });
    }
    auto* run = new QShortcut(kRunKey, editor);
    run->setContext(Qt::WidgetShortcut);
    // Holding F5 down starts one run, not a series of them.
    run->setAutoRepeat(false);
    connect(run, &QShortcut::activated, this,
            [&registry, editor] { runSequenceFromEditor(registry, editor); });

    _pacer = new RepaintPacer(this);
    connect(_pacer, &RepaintPacer::due, this, &SequenceStrip::refresh);
    connect(_sequence, &Notifier::changed, _pacer, &RepaintPacer::request);
    _ticker = new QTimer(this);
    _ticker->setInterval(kTickMs);
    connect(_ticker, &QTimer::timeout, this, &SequenceStrip::refresh);
    // A file shown again (another tab, hexadecimal mode) loses its marks.
    connect(editor->document(), &QTextDocument::contentsChanged, this,
            [this] { markRunningLine(); });
    refresh();
}

QString SequenceStrip::statusText() const {
    return _status->text();
}

void SequenceStrip::refresh() {
    // Comes before the early return, so that the mark is also taken away when the sequence has
    // ended.
    markRunningLine();
    if (!_sequence->isRunning()) {
        _ticker->stop();
        setVisible(false);
        return;
    }
    const QString text = describe(_sequence->runner());
    if (_status->text() != text) {
        _status->setText(text);
        _status->setAccessibleName(text);
    }
    if (_sequence->runner().dueMs() >= 0) {
        // Starting an active timer would begin its interval anew, so frequent changes could keep
        // putting off the next tick.
        if (!_ticker->isActive()) {
            _ticker->start();
        }
    } else {
        _ticker->stop();
    }
    setVisible(true);
}

void SequenceStrip::markRunningLine() {
    // The sequence's file is tested for null first, since two null files would compare equal.
    const bool shown =
        _sequence->isRunning() && _sequence->file() && _sequence->file() == _editor->shownFile();
    const int line = shown ? _sequence->runner().currentLine() : 0;
    if (line == _markedLine && (line == 0) == _editor->extraSelections().isEmpty()) {
        return;
    }
    _markedLine = line;
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = _editor->document()->findBlockByNumber(line - 1);
    if (line > 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(themeOf(_editor).runningLine);
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    // Replaces the editor's whole list of extra selections; an empty list clears the old mark.
    _editor->setExtraSelections(marks);
}

void runSequenceFromEditor(Registry& registry, CommandEditor* editor) {
    const auto& file = editor->shownFile();
    if (!file || !file->cmdLines) {
        return;
    }
    // The range 0 to -1 stands for the whole file and is kept when nothing is selected.
    qsizetype first = 0;
    qsizetype last = -1;
    const QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        QTextDocument* document = editor->document();
        first = document->findBlock(cursor.selectionStart()).blockNumber();
        const QTextBlock end = document->findBlock(cursor.selectionEnd());
        last = end.blockNumber();
        // A selection of whole lines ends at the start of the next one.
        if (cursor.selectionEnd() == end.position() && last > first) {
            // A selection from the middle of block 1 to the very start of block 4 gives first 1
            // and last 4; no character of block 4 is selected, so last becomes 3.
            --last;
        }
    }
    // Taken now: editing during the run changes nothing that is sent.
    registry.read(sequenceProvider)->start(sequenceLines(*file->cmdLines, first, last), file);
}

void addRunSequenceItem(QMenu* menu, Registry& registry, CommandEditor* editor) {
    // Decided once, when the menu is filled: without a file, or during a run, neither the
    // separator nor the item is added.
    if (!editor->shownFile() || registry.read(sequenceProvider)->isRunning()) {
        return;
    }
    menu->addSeparator();
    QAction* run = menu->addAction(QStringLiteral("Run Sequence"));
    run->setShortcut(kRunKey);
    QObject::connect(run, &QAction::triggered, editor,
                     [&registry, editor] { runSequenceFromEditor(registry, editor); });
}

}  // namespace quillon
