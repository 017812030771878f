/*
 * Forms folder paths purely by joining text. The overload for a registry takes the documents
 * folder from its platform and leaves the joining to the other one.
 */
#include "core/app_directory.h"

#include <stdexcept>

namespace quillon {

QString getApplicationDirectory(const DocumentsFolder& documents, const QString& subFolder) {
    QString path = documents.path();
    // Added only when missing: "/docs" and "/docs/" both give "/docs/quillon2/", and the subfolder
    // "logs" makes it "/docs/quillon2/logs/".
    if (!path.endsWith(QLatin1String(pathSeparator))) {
        path += QLatin1String(pathSeparator);
    }
    path += QStringLiteral("quillon2") + QLatin1String(pathSeparator);
    if (!subFolder.isEmpty()) {
        path += subFolder + QLatin1String(pathSeparator);
    }
    return path;
}

QString getApplicationDirectory(const Registry& registry, const QString& subFolder) {
    const auto& documents = registry.platform().documents;
    if (!documents) {
        throw std::runtime_error("no documents folder is configured");
    }
    return getApplicationDirectory(*documents, subFolder);
}

const Entry<ApplicationDirectoryNotifier> applicationDirectoryProvider{
    "applicationDirectoryProvider", EntryKind::notifying,
    [](Registry&) { return new ApplicationDirectoryNotifier(); }};

}  // namespace quillon
