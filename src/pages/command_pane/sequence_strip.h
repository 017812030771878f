#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace quillon {

class CommandEditor;
class Registry;
class RepaintPacer;
class SequenceNotifier;
class SequenceRunner;

// The strip at the bottom of the command pane while a sequence runs: the
// line under way, what it waits for, the time left, and "Stop". It also
// gives the editor its sequence controls: "Run Sequence" on F5, Escape to
// stop, and the running line marked while the shown file is the one that
// runs. Hidden while no sequence runs. Event loop thread.
class SequenceStrip : public QWidget {
    Q_OBJECT
public:
    SequenceStrip(Registry& registry, CommandEditor* editor, QWidget* parent = nullptr);

    QString statusText() const;
    QPushButton* stopButton() const { return _stop; }

    // "Line 5: waiting for “OK”, 1.4 s left".
    static QString describe(const SequenceRunner& runner);

private:
    void refresh();
    void markRunningLine();

    SequenceNotifier* _sequence;
    CommandEditor* _editor;
    RepaintPacer* _pacer;
    QTimer* _ticker;
    QLabel* _status;
    QPushButton* _stop;
    int _markedLine = 0;
};

// Runs the editor's selection (the whole lines it touches) or, without one,
// its whole file as a sequence.
void runSequenceFromEditor(Registry& registry, CommandEditor* editor);
// Adds "Run Sequence" (F5) to the editor's context menu.
void addRunSequenceItem(QMenu* menu, Registry& registry, CommandEditor* editor);

}  // namespace quillon
