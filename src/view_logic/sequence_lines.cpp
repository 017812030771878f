/*
 * Pairs each stored line of a range with the command that CommandText::enterCommand makes of it,
 * keeping the full text beside it.
 */
#include "view_logic/sequence_lines.h"

#include "shared/helpers.h"
#include "view_logic/command_text.h"

#include <algorithm>

namespace quillon {

std::vector<SequenceLine> sequenceLines(const std::vector<CmdLine>& lines, qsizetype first,
                                        qsizetype last) {
    const auto size = qsizetype(lines.size());
    // A negative or too large `last` means the final line; for an empty file it becomes -1 and the
    // loop does not run.
    if (last < 0 || last >= size) {
        last = size - 1;
    }
    first = std::max<qsizetype>(0, first);
    std::vector<SequenceLine> out;
    for (qsizetype i = first; i <= last; ++i) {
        const QByteArray& payload = lines[size_t(i)].payload;
        // What Enter sends, so hexadecimal lines and escapes go out the same.
        out.push_back({int(i + 1), toAscii(payload), CommandText::enterCommand(payload)});
    }
    return out;
}

}  // namespace quillon
