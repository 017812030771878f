/*
 * Asks Qt for the documents location afresh on each call and throws rather than return an empty
 * path.
 */
#include "core/platform.h"

#include <QStandardPaths>

#include <stdexcept>

namespace quillon {

QString SystemDocumentsFolder::path() const {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty()) {
        throw std::runtime_error("the platform gives no documents folder");
    }
    return path;
}

}  // namespace quillon
