#pragma once

#include <QDateTime>
#include <QString>

namespace quillon {

// Time-stamp format of recorded lines; the index is stored in the view settings.
enum class TimestampFormat { none = 0, hhmmss = 1, hhmmssSSS = 2, ms = 3 };

// "" for none, "HH:mm:ss", "HH:mm:ss:SSS" (a colon before the milliseconds),
// or the milliseconds since the epoch, for a local date and time.
QString format(TimestampFormat format, const QDateTime& dateTime);
// The same for microseconds since the epoch (the collection's own clock).
QString formatMicros(TimestampFormat format, qint64 microsSinceEpoch);
// "none", "hhmmss", "hhmmssSSS", "ms".
QString timestampFormatName(TimestampFormat format);

}  // namespace quillon
