#include "app/first_frame.h"

#include "core/registry.h"

namespace quillon {

void onFirstFrame(Registry& registry) {
    (void)registry;
}

}  // namespace quillon
