#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QString>

namespace quillon {

inline constexpr char pathSeparator[] = "/";

// The per-user application folder, "<documents>/quillon2/", or one of its
// subfolders, always ending in the separator. Creates nothing; throws when the
// documents folder cannot be had.
QString getApplicationDirectory(const DocumentsFolder& documents, const QString& subFolder = {});
QString getApplicationDirectory(const Registry& registry, const QString& subFolder = {});

// Holder of applicationDirectoryProvider; it keeps no state.
class ApplicationDirectoryNotifier : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;
    // Called after each build of the frame; changes nothing.
    void setApplicationTitle() {}
};

extern const Entry<ApplicationDirectoryNotifier> applicationDirectoryProvider;

}  // namespace quillon
