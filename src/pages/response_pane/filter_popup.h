#pragma once

#include "widgets/toggle_switch.h"

#include <QWidget>

namespace quillon {

class Registry;
class ResponseDataNotifier;

// The content of the "Filter settings" dialog: three switches that write the
// response filter's options at once. Closed by dismissal; no buttons.
// GUI thread.
class FilterPopup : public QWidget {
    Q_OBJECT
public:
    explicit FilterPopup(Registry& registry, QWidget* parent = nullptr);

    ToggleSwitch* caseSensitiveSwitch() const { return _caseSensitive; }
    ToggleSwitch* unicodeSwitch() const { return _unicode; }
    ToggleSwitch* dotAllSwitch() const { return _dotAll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void syncSwitches();

    ResponseDataNotifier* _data;
    ToggleSwitch* _caseSensitive;
    ToggleSwitch* _unicode;
    ToggleSwitch* _dotAll;
};

// Opens the filter settings in the in-window dialog over the frame that holds
// `context` and returns when it has closed.
void showFilterPopup(Registry& registry, QWidget* context);

}  // namespace quillon
