#pragma once

#include "model/main_window_orientation.h"

#include <QSize>
#include <QWidget>

class QShortcut;
class QStackedWidget;

namespace quillon {

class IconBar;
class Registry;
class SplitWidget;

// The one screen of the program: the icon bar, the split of the command side
// and the response side, and the status bar, top to bottom. Owns the split's
// orientation (from the view settings, `auto` following the page's shape at
// every resize), swaps the response side for the terminal while terminal
// emulation is on, hands every split change to the program settings and binds
// the window's Control+1 and Control+S. GUI thread.
class MainPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconBarHeight = 65;
    static constexpr int kStatusBarHeight = 32;
    static constexpr int kPaneInset = 8;
    static constexpr int kStripHeight = 30;
    static constexpr int kFilterInset = 4;
    static constexpr QSize kMinimumWindowSize{400, 400};

    explicit MainPage(Registry& registry, QWidget* parent = nullptr);

    // `auto` splits side by side only when strictly wider than tall.
    static Qt::Orientation axisFor(MainWindowOrientation orientation, QSize windowSize);

    IconBar* iconBar() const { return _iconBar; }
    QWidget* statusBar() const { return _statusBar; }
    SplitWidget* splitWidget() const { return _split; }
    QWidget* commandPane() const { return _commandPane; }
    QWidget* responsePane() const { return _responsePane; }
    bool showsTerminal() const;
    quint64 splitKey() const { return _splitKey; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCommandPane();
    QWidget* buildResponsePane();
    void applyOrientation();
    void applyTerminalEmulation();
    void renewSplitKey();
    void focusCommandEditor();
    void toggleOrientation();
    void saveSelectedFile();

    Registry& _registry;
    IconBar* _iconBar;
    QWidget* _statusBar;
    QWidget* _commandPane;
    QWidget* _responsePane;
    // The page gives the editor the focus when shown, so its keys work at once.
    QWidget* _commandEditor = nullptr;
    QStackedWidget* _responseStack = nullptr;
    QWidget* _responsePage = nullptr;
    QWidget* _terminalPage = nullptr;
    SplitWidget* _split;
    quint64 _splitKey = 0;
    bool _focusGiven = false;
};

}  // namespace quillon
