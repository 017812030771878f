#include "widgets/hover_repaint.h"

#include <QEvent>
#include <QWidget>

namespace quillon {

namespace {

// Owned by the widget it watches. Qt marks the widget under the mouse before
// any filter sees the enter or leave, and the repaint comes later still.
class HoverRepaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            static_cast<QWidget*>(watched)->update();
        }
        return false;
    }
};

}  // namespace

void repaintOnHover(QWidget* widget) {
    widget->installEventFilter(new HoverRepaint(widget));
}

}  // namespace quillon
