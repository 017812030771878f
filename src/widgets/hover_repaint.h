#pragma once

class QWidget;

namespace quillon {

// Repaints `widget` whenever the pointer enters or leaves it, so that its
// paint event can show the hover by asking underMouse(). For the small
// custom-painted controls, which Qt's styles do not repaint on hover. GUI thread.
void repaintOnHover(QWidget* widget);

}  // namespace quillon
