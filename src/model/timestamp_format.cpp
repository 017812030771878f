#include "model/timestamp_format.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimeZone>

#include <cstdlib>
#include <limits>
#include <string>

namespace quillon {

namespace {

// The system zone's offset from UTC over the span of instants between two of
// its transitions. Asking the system for its zone reads files (the zone's
// name, then its rules) every time; a line's time stamp must not, so the
// span is reused while the instant stays in it, TZ stays as it was and the
// lookup is less than a minute old (a changed system zone shows by then).
// One per thread: exports format on a worker thread.
class ZoneOffsets {
public:
    int offsetSecondsAt(qint64 msSinceEpoch) {
        const char* tz = std::getenv("TZ");
        const bool sameTz = tz ? (_hasTz && _tz == tz) : !_hasTz;
        if (!_age.isValid() || _age.hasExpired(kMaxAgeMs) || !sameTz || msSinceEpoch < _fromMs ||
            msSinceEpoch >= _untilMs) {
            lookUp(msSinceEpoch, tz);
        }
        return _offsetSeconds;
    }

private:
    static constexpr qint64 kMaxAgeMs = 60'000;

    void lookUp(qint64 msSinceEpoch, const char* tz) {
        _hasTz = tz != nullptr;
        _tz = tz ? tz : "";
        _age.start();
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc());
        _offsetSeconds = zone.offsetFromUtc(at);
        _fromMs = std::numeric_limits<qint64>::min();
        _untilMs = std::numeric_limits<qint64>::max();
        if (!zone.hasTransitions()) {
            return;
        }
        const QTimeZone::OffsetData next = zone.nextTransition(at);
        const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
        if (next.atUtc.isValid()) {
            _untilMs = next.atUtc.toMSecsSinceEpoch();
        }
        if (previous.atUtc.isValid()) {
            _fromMs = previous.atUtc.toMSecsSinceEpoch();
        }
        if (msSinceEpoch < _fromMs || msSinceEpoch >= _untilMs) {
            _fromMs = _untilMs = msSinceEpoch;  // rules that do not add up: ask every time
        }
    }

    QElapsedTimer _age;
    bool _hasTz = false;
    std::string _tz;
    int _offsetSeconds = 0;
    qint64 _fromMs = 0;
    qint64 _untilMs = 0;
};

// "HH:mm:ss" or "HH:mm:ss:zzz" of a local wall-clock millisecond count.
QString clockText(qint64 localMs, bool withMillis) {
    constexpr qint64 kDayMs = 86'400'000;
    const qint64 ofDay = ((localMs % kDayMs) + kDayMs) % kDayMs;
    const int h = int(ofDay / 3'600'000);
    const int m = int(ofDay / 60'000 % 60);
    const int sec = int(ofDay / 1000 % 60);
    const int ms = int(ofDay % 1000);
    char text[12] = {char('0' + h / 10),   char('0' + h % 10),       ':',
                     char('0' + m / 10),   char('0' + m % 10),       ':',
                     char('0' + sec / 10), char('0' + sec % 10),     ':',
                     char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10)};
    return QString::fromLatin1(text, withMillis ? 12 : 8);
}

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
        case TimestampFormat::hhmmssSSS: {
            thread_local ZoneOffsets offsets;
            const qint64 ms = floorMillis(microsSinceEpoch);
            return clockText(ms + qint64(offsets.offsetSecondsAt(ms)) * 1000,
                             fmt == TimestampFormat::hhmmssSSS);
        }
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
