#include "widgets/qt_file_dialogs.h"

#include <QDir>
#include <QFileDialog>

namespace quillon {

QString QtFileDialogs::nameFilter(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& ext : extensions) {
        if (!ext.isEmpty()) {
            patterns << QStringLiteral("*.") + ext;
        }
    }
    return patterns.join(QLatin1Char(' '));
}

QStringList QtFileDialogs::openFiles(const QString& title, const QString& startFolder,
                                     const QStringList& extensions) {
    return QFileDialog::getOpenFileNames(_parent, title, startFolder, nameFilter(extensions));
}

QString QtFileDialogs::saveFile(const QString& title, const QString& startFolder,
                                const QString& proposedName, const QStringList& extensions) {
    QFileDialog dialog(_parent, title, startFolder, nameFilter(extensions));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!extensions.isEmpty()) {
        // A name typed without extension gets the expected one.
        dialog.setDefaultSuffix(extensions.front());
    }
    if (!proposedName.isEmpty()) {
        dialog.selectFile(QDir(startFolder).filePath(proposedName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

QString QtFileDialogs::selectFolder(const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(_parent, title, startFolder);
}

}  // namespace quillon
