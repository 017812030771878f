#pragma once

#include <QWidget>

namespace quillon {

class OrvantaApp;
class Registry;

// The program's root view: the frame titled "Quillon 2" around the home page,
// in en_US, logging into the folder formed at start-up.
class QuillonApp : public QWidget {
    Q_OBJECT
public:
    QuillonApp(Registry& registry, const QString& logFolder, QWidget* parent = nullptr);

    const QString& logFolder() const { return _logFolder; }
    OrvantaApp* frame() const { return _frame; }

private:
    QString _logFolder;
    OrvantaApp* _frame;
};

}  // namespace quillon
