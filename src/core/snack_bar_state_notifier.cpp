/*
 * Defines the registry entry that creates the message holder on first read.
 */
#include "core/snack_bar_state_notifier.h"

namespace quillon {

const Entry<SnackBarStateNotifier> snackBarProvider{
    "snackBarProvider", EntryKind::valueHolder, [](Registry&) { return new SnackBarStateNotifier(); }};

}  // namespace quillon
