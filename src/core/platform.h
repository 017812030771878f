#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillon {

// The desktop window as the holders see it: bounds, minimum size, close
// interception and the moved / resized / close events. The program's
// implementation wraps the main window; tests use a fake.
class WindowControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // x, y, width, height in logical pixels.
    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& bounds) = 0;
    virtual void setMinimumSize(const QSizeF& size) = 0;
    // Once set, a close request raises closeRequested() instead of closing.
    virtual void setPreventClose(bool prevent) = 0;
    // Closes the window for good.
    virtual void destroy() = 0;

signals:
    void moved();
    void resized();
    void closeRequested();
};

// Native file dialogs. An empty answer means the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // `extensions` without dots, e.g. {"json"}.
    virtual QStringList openFiles(const QString& title, const QString& startFolder,
                                  const QStringList& extensions) = 0;
    virtual QString saveFile(const QString& title, const QString& startFolder,
                             const QString& proposedName, const QStringList& extensions) = 0;
    virtual QString selectFolder(const QString& title, const QString& startFolder) = 0;
};

// The per-user documents folder. path() throws std::runtime_error when the
// platform cannot give one.
class DocumentsFolder {
public:
    virtual ~DocumentsFolder() = default;
    virtual QString path() const = 0;
};

// What the holders need from the desktop, handed to them through the registry.
struct Platform {
    std::shared_ptr<WindowControl> window;
    std::shared_ptr<FileDialogs> dialogs;
    std::shared_ptr<DocumentsFolder> documents;
    // Whether the operating system currently asks for a dark appearance.
    std::function<bool()> systemPrefersDark;
};

// The documents folder of the real desktop (QStandardPaths).
class SystemDocumentsFolder : public DocumentsFolder {
public:
    QString path() const override;
};

}  // namespace quillon
