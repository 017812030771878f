/*
 * Fills the root widget with one OrvantaApp holding the main page, and runs the start-up work of
 * onFirstFrame when that frame signals firstFrameDone.
 */
#include "app/quillon_app.h"

#include "app/first_frame.h"
#include "core/registry.h"
#include "widgets/orvanta_app.h"
#include "pages/main_page.h"

#include <QVBoxLayout>

namespace quillon {

QuillonApp::QuillonApp(Registry& registry, const QString& logFolder, QWidget* parent)
    : QWidget(parent), _logFolder(logFolder) {
    setWindowTitle(QStringLiteral("Quillon 2"));
    _frame = new OrvantaApp(registry, QStringLiteral("Quillon 2"), new MainPage(registry),
                            {QLocale(QLocale::English, QLocale::UnitedStates)}, logFolder, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    // The registry is captured by reference and must outlive this widget.
    connect(_frame, &OrvantaApp::firstFrameDone, this, [&registry] { onFirstFrame(registry); });
}

}  // namespace quillon
