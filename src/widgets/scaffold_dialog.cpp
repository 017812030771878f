#include "widgets/scaffold_dialog.h"

#include <QPointer>

namespace quillon {

ScaffoldDialog::ScaffoldDialog(QWidget* context, QWidget* content) : OverlayDialog(context) {
    setObjectName(QStringLiteral("scaffoldDialog"));
    // Presses on the content stay with it, even where no child takes them.
    content->setAttribute(Qt::WA_NoMousePropagation);
    setContent(content);
}

void showScaffoldDialog(QWidget* parent, QWidget* content) {
    QPointer<ScaffoldDialog> dialog = new ScaffoldDialog(parent, content);
    dialog->exec();
    if (dialog) {
        dialog->deleteLater();
    }
}

}  // namespace quillon
