#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace quillon {

class DeviceConnector;
class Registry;
class RepaintPacer;
class ResponseDataNotifier;
struct Theme;

// The band at the bottom of the main window: the link's icon and target, a
// dot that is green while connected, since when, the byte counters, and the
// buttons that export and clear the received data. The counters move per
// received chunk; the texts follow at most once per frame.
// GUI thread.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static inline const QColor kConnectedColor{0xFF33FF0F};
    static inline const QColor kDisconnectedColor{0xFFFF667A};

    explicit StatusBar(Registry& registry, QWidget* parent = nullptr);
    ~StatusBar() override;

    // The ring around the state dot, which sets it off from the band.
    static QColor ringColour(const Theme& theme);

    QSize sizeHint() const override { return QSize(400, kHeight); }
    QSize minimumSizeHint() const override { return QSize(0, kHeight); }

    // What the bar shows, for checks and accessibility.
    bool showsSerialIcon() const { return _serial; }
    QString targetText() const;
    // The target as shown: cut at its start when short of room, whole in
    // its tooltip and accessible name.
    QLabel* targetLabel() const { return _target; }
    QColor dotColor() const;
    // "" while the connection time is not shown.
    QString connectedSinceText() const;
    QString countersText() const;
    QToolButton* exportButton() const { return _export; }
    QToolButton* clearButton() const { return _clear; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int kRefreshIntervalMs = 100;

    void refresh();
    void refreshLink();
    void showCounters(const QString& text);
    void applyTheme();

    DeviceConnector* _connector = nullptr;
    ResponseDataNotifier* _data = nullptr;
    RepaintPacer* _pacer = nullptr;
    bool _dirty = true;
    bool _linkDirty = true;  // more than the counters changed

    bool _serial = false;
    QLabel* _icon = nullptr;
    QLabel* _target = nullptr;
    QWidget* _dot = nullptr;
    QLabel* _since = nullptr;
    QLabel* _counters = nullptr;
    QToolButton* _export = nullptr;
    QToolButton* _clear = nullptr;
};

}  // namespace quillon
