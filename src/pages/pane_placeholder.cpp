/*
 * Stores the given name as the object name, so findChild() can locate it.
 */
#include "pages/pane_placeholder.h"

namespace quillon {

PanePlaceholder::PanePlaceholder(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace quillon
