#include "widgets/assets.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAssetsResource() {
    Q_INIT_RESOURCE(assets);
}

namespace quillon {

void initAssets() {
    static std::once_flag once;
    std::call_once(once, initAssetsResource);
}

}  // namespace quillon
