#pragma once

#include <QtGlobal>

namespace quillon {

// What the received lines recorded since the last clear hold, kept as they
// are recorded so the byte counters need no look at each line: how many,
// their bytes, and the bytes of the separators that ended them. Sent commands
// are not part of it.
struct ReceivedTally {
    qint64 lines = 0;
    qint64 bytes = 0;
    qint64 separatorBytes = 0;
};

}  // namespace quillon
