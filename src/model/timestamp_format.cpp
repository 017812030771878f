#include "model/timestamp_format.h"

#include <QLocale>
#include <QTimeZone>

namespace quillon {

namespace {

const QLocale& enUs() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Floor division, so instants before the epoch still land on the right millisecond.
qint64 floorMillis(qint64 micros) {
    qint64 ms = micros / 1000;
    if (micros % 1000 < 0) {
        --ms;
    }
    return ms;
}

}  // namespace

QString format(TimestampFormat format, const QDateTime& dateTime) {
    switch (format) {
        case TimestampFormat::none:
            return {};
        case TimestampFormat::hhmmss:
            return enUs().toString(dateTime.toLocalTime(), QStringLiteral("HH:mm:ss"));
        case TimestampFormat::hhmmssSSS:
            return enUs().toString(dateTime.toLocalTime(), QStringLiteral("HH:mm:ss:zzz"));
        case TimestampFormat::ms:
            return QString::number(dateTime.toMSecsSinceEpoch());
    }
    return {};
}

QString formatMicros(TimestampFormat fmt, qint64 microsSinceEpoch) {
    switch (fmt) {
        case TimestampFormat::none:
            return {};
        case TimestampFormat::ms:
            // Truncated, as the millisecond count is defined.
            return QString::number(microsSinceEpoch / 1000);
        case TimestampFormat::hhmmss:
        case TimestampFormat::hhmmssSSS:
            return format(fmt, QDateTime::fromMSecsSinceEpoch(floorMillis(microsSinceEpoch),
                                                              QTimeZone::systemTimeZone()));
    }
    return {};
}

QString timestampFormatName(TimestampFormat format) {
    switch (format) {
        case TimestampFormat::none:
            return QStringLiteral("none");
        case TimestampFormat::hhmmss:
            return QStringLiteral("hhmmss");
        case TimestampFormat::hhmmssSSS:
            return QStringLiteral("hhmmssSSS");
        case TimestampFormat::ms:
            return QStringLiteral("ms");
    }
    return {};
}

}  // namespace quillon
