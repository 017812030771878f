/*
 * Stores disposal callbacks and, on destruction, runs them last-registered first.
 */
#include "core/registry.h"

#include "core/notifier.h"

namespace quillon {

Registry::Registry(Platform platform, QObject* parent)
    : QObject(parent), _platform(std::move(platform)) {}

Registry::~Registry() {
    for (auto it = _disposers.rbegin(); it != _disposers.rend(); ++it) {
        (*it)();
    }
    // A holder read inside another's create function entered _order first, so it outlives the one
    // that read it.
    for (auto it = _order.rbegin(); it != _order.rend(); ++it) {
        delete *it;
    }
}

void Registry::onDispose(std::function<void()> callback) {
    _disposers.push_back(std::move(callback));
}

}  // namespace quillon
