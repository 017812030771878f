/*
 * Defines the provider entry; its factory makes a notifier whose focus node starts null.
 */
#include "provider/focus_notifier.h"

namespace quillon {

const Entry<FocusNotifier> focusNodeProvider{"focusNodeProvider", EntryKind::notifying,
                                             [](Registry&) { return new FocusNotifier(); }};

}  // namespace quillon
