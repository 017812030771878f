#pragma once

#include "model/resp_collection.h"
#include "provider/response_data_notifier.h"

namespace quillon::test {

// A new collection of the lines of `data` that pass its filter, commands
// only with `includeCommands`. Without any line ever recorded it has no list.
inline RespCollection filteredCopy(ResponseDataNotifier& data, bool includeCommands) {
    RespCollection out;
    const RespCollection& all = data.fullCollection();
    if (!all.hasLines()) {
        return out;
    }
    out.clear();  // an empty list, not "no list"
    for (const quint32 index : data.completePassingIndices(includeCommands)) {
        out.append(all.at(index));
    }
    return out;
}

// The received lines that pass the filter.
inline RespCollection respCollection(ResponseDataNotifier& data) {
    return filteredCopy(data, false);
}

// The received lines and sent commands that pass the filter.
inline RespCollection respAndCmdCollection(ResponseDataNotifier& data) {
    return filteredCopy(data, true);
}

}  // namespace quillon::test
