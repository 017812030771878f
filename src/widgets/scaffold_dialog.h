#pragma once

#include "widgets/overlay_dialog.h"

namespace quillon {

// A full-window dialog page: `content` sits in the middle of a transparent
// page; a click on the page beside the content closes it. Transient messages
// raised while it is open are shown above it.
class ScaffoldDialog : public OverlayDialog {
    Q_OBJECT
public:
    ScaffoldDialog(QWidget* context, QWidget* content);
};

// Shows `content` (taking ownership) in a full-window dialog over the frame
// that holds `parent`, and waits until it closes.
void showScaffoldDialog(QWidget* parent, QWidget* content);

}  // namespace quillon
