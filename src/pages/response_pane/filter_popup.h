#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace quillon {

class Registry;
class ResponseDataNotifier;

// An on/off switch: a rounded track with a round thumb.
class FilterSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(46, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The content of the "Filter settings" dialog: three switches that write the
// response filter's options at once. Closed by dismissal; no buttons.
// GUI thread.
class FilterPopup : public QWidget {
    Q_OBJECT
public:
    explicit FilterPopup(Registry& registry, QWidget* parent = nullptr);

    FilterSwitch* caseSensitiveSwitch() const { return _caseSensitive; }
    FilterSwitch* unicodeSwitch() const { return _unicode; }
    FilterSwitch* dotAllSwitch() const { return _dotAll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void syncSwitches();

    ResponseDataNotifier* _data;
    FilterSwitch* _caseSensitive;
    FilterSwitch* _unicode;
    FilterSwitch* _dotAll;
};

// Opens the filter settings in the in-window dialog over the frame that holds
// `context` and returns when it has closed.
void showFilterPopup(Registry& registry, QWidget* context);

}  // namespace quillon
