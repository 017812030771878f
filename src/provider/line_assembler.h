#pragma once

#include "model/line_ending.h"
#include "model/resp_collection.h"

#include <QByteArrayView>

#include <utility>
#include <vector>

namespace quillon {

// Cuts received chunks into lines: chunks in, finished lines appended to a
// collection, the unfinished rest kept as the pending text. Knows nothing of
// settings, counters or screens; the caller passes the line ending in force
// for each chunk and decides when a time-out line is due. Plain value, GUI
// thread (the thread of the collection it writes).
class LineAssembler {
public:
    // Appends the lines `chunk` finishes under `ending` (lf, cr or crlf) to
    // `out`, all stamped `arrivalUs`; returns how many.
    qsizetype feed(QByteArrayView chunk, LineEnding ending, RespCollection& out, qint64 arrivalUs);
    // Time-out framing: the chunk only joins the pending text.
    void collect(QByteArrayView chunk);
    // The receive time-out expired: the whole pending text (maybe empty) is
    // appended as one line with no line ending.
    void finishTimeOutLine(RespCollection& out, qint64 nowUs);

    // Received bytes not yet part of a finished line.
    QByteArrayView pendingText() const { return _pending.view(); }

private:
    // Calls cut(start, length) for each line of `whole` that ends after
    // `from`, in order; returns where the unfinished rest begins.
    template <class Cut>
    qsizetype cutLines(QByteArrayView whole, qsizetype from, LineEnding ending, Cut&& cut);
    // Just past the first separator in `text` that ends the pending line, or -1.
    qsizetype firstLineEnd(QByteArrayView text, LineEnding ending) const;

    LineBuffer _pending;
    LineBuffer _spare;  // the rest of joined bytes while their lines are recorded
    // The separator _pending was last searched for; none when it holds bytes
    // collected by time-out, which have never been searched.
    LineEnding _searchedFor = LineEnding::none;
    std::vector<std::pair<qsizetype, qsizetype>> _cuts;  // reused: start, length of finished lines
};

}  // namespace quillon
