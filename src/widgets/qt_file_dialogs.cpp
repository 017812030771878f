/*
 * Runs the file and folder pickers as blocking dialogs built on the stack for each call. Each is
 * configured, fitted to the screen and only then executed, and cancelling gives an empty result.
 * The parent is a guarded pointer: once the window is gone, dialogs open without a parent on the
 * primary screen.
 */
#include "widgets/qt_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillon {

namespace {

// Room left around a dialog for the window manager's frame.
constexpr QSize kFrame(16, 40);

// Without a screen the rectangle is empty, which fitToScreen takes as leave the dialog alone.
QRect availableFor(const QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

// Empty entries are skipped, since they would add the bare pattern "*.".
QString QtFileDialogs::nameFilter(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& ext : extensions) {
        if (!ext.isEmpty()) {
            patterns << QStringLiteral("*.") + ext;
        }
    }
    return patterns.join(QLatin1Char(' '));
}

void QtFileDialogs::fitToScreen(QWidget* dialog, const QRect& available, const QWidget* over) {
    if (available.isEmpty()) {
        return;
    }
    // Polishing applies style and font first, so the size hints read below are the final ones.
    dialog->ensurePolished();
    // Raising the room to the least size keeps boundedTo from cutting below it. A free area of
    // 1024 x 600 leaves 1008 x 560.
    const QSize room = (available.size() - kFrame).expandedTo(dialog->minimumSizeHint());
    const QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).boundedTo(room);
    dialog->resize(size);
    // Over the middle of the window, but wholly on the screen.
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(over ? over->window()->geometry().center() : available.center());
    const QRect inside = available.adjusted(0, 0, -kFrame.width(), -kFrame.height());
    // QRect::right() is left + width - 1, hence the + 1. With 1024 px free, an 800 px wide dialog
    // may start at 0..208, so one centred at 501 moves to 208. The inner max keeps the upper limit
    // from falling below the lower, which std::clamp requires; a dialog too wide sticks to the
    // left edge.
    frame.moveLeft(std::clamp(frame.left(), inside.left(),
                              std::max(inside.left(), inside.right() + 1 - size.width())));
    frame.moveTop(std::clamp(frame.top(), inside.top(),
                             std::max(inside.top(), inside.bottom() + 1 - size.height())));
    dialog->move(frame.topLeft());
}

QStringList QtFileDialogs::openFiles(const QString& title, const QString& startFolder,
                                     const QStringList& extensions) {
    QFileDialog dialog(_parent, title, startFolder, nameFilter(extensions));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    fitToScreen(&dialog, availableFor(_parent), _parent);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

QString QtFileDialogs::saveFile(const QString& title, const QString& startFolder,
                                const QString& proposedName, const QStringList& extensions) {
    QFileDialog dialog(_parent, title, startFolder, nameFilter(extensions));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!extensions.isEmpty()) {
        // A name typed without extension gets the expected one.
        dialog.setDefaultSuffix(extensions.front());
    }
    if (!proposedName.isEmpty()) {
        dialog.selectFile(QDir(startFolder).filePath(proposedName));
    }
    fitToScreen(&dialog, availableFor(_parent), _parent);
    // The empty check guards front(), which needs a non-empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

QString QtFileDialogs::selectFolder(const QString& title, const QString& startFolder) {
    QFileDialog dialog(_parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    fitToScreen(&dialog, availableFor(_parent), _parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

}  // namespace quillon
