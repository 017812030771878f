#pragma once

#include "model/line_ending.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace quillon {

// The index entry of one recorded line: where its bytes are, when it arrived,
// its length, its line ending and whether it was a sent command. Stored
// packed (see record_block.h); this is the form they are read in.
struct RespRecord {
    static constexpr int kFlagShift = 56;
    static constexpr quint64 kLengthMask = (quint64(1) << kFlagShift) - 1;

    const char* data;
    qint64 timestampUs;
    quint64 lengthAndFlags;  // length in the low 56 bits, then ending and command bit

    qsizetype length() const { return qsizetype(lengthAndFlags & kLengthMask); }
    QByteArrayView bytes() const { return QByteArrayView(data, length()); }
    LineEnding lineEnding() const {
        return static_cast<LineEnding>((lengthAndFlags >> kFlagShift) & 3);
    }
    bool isCommand() const { return ((lengthAndFlags >> (kFlagShift + 2)) & 1) != 0; }
};

}  // namespace quillon
