#pragma once

#include "core/platform.h"

#include <QPointer>
#include <QWidget>

namespace quillon {

// File and folder dialogs of the desktop, over the main window.
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : _parent(parent) {}

    QStringList openFiles(const QString& title, const QString& startFolder,
                          const QStringList& extensions) override;
    QString saveFile(const QString& title, const QString& startFolder, const QString& proposedName,
                     const QStringList& extensions) override;
    QString selectFolder(const QString& title, const QString& startFolder) override;

    // {"json", "txt"} -> "*.json *.txt"; empty when there is no extension.
    static QString nameFilter(const QStringList& extensions);
    // Sizes `dialog` to fit `available` (a screen's free area), never below
    // its least size, and places it over the middle of `over`'s window but
    // wholly inside `available`, so its buttons can be reached on a small
    // screen.
    static void fitToScreen(QWidget* dialog, const QRect& available, const QWidget* over);

private:
    QPointer<QWidget> _parent;
};

}  // namespace quillon
