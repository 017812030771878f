/*
 * Checks the small conversions that turn stored lines into shown text: line endings, hexadecimal,
 * Latin-1 and time stamps. Stamps are held in microseconds and cut to milliseconds before they are
 * shown, either as a number or as clock time in the system zone. One test switches the process's
 * TZ variable between zones, compares the result with Qt's own conversion, and puts the variable
 * back at its end.
 */
#include "model/line_ending.h"
#include "model/resp_collection.h"
#include "model/timestamp_format.h"
#include "shared/helpers.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

TEST(LineRendering, LineEndingsByTable) {
    // One ending with its two shown forms and the bytes it stands for. The hexadecimal form begins
    // with a space so that it can follow the line's own bytes directly.
    struct Row {
        LineEnding ending;
        const char* hex;
        const char* text;
        QByteArray bytes;
    };
    const std::vector<Row> rows = {{LineEnding::none, "", "", ""},
                                   {LineEnding::lf, " 0A", "<LF>", "\n"},
                                   {LineEnding::cr, " 0D", "<CR>", "\r"},
                                   {LineEnding::crlf, " 0D 0A", "<CR><LF>", "\r\n"}};
    for (const auto& r : rows) {
        const RespLine empty(r.ending, QByteArray());  // an empty line still shows its ending
        EXPECT_EQ(empty.getLineEnding(true), QString::fromLatin1(r.hex));
        EXPECT_EQ(empty.getLineEnding(false), QString::fromLatin1(r.text));
        EXPECT_EQ(asInt(r.ending), r.bytes);
    }
    EXPECT_EQ(lineEndingLabel(LineEnding::crlf), "CRLF");
    // Valid indexes run from 0 to 3; a number outside them gives an empty result and is not
    // clamped.
    EXPECT_EQ(lineEndingFromIndex(4), std::nullopt);
    EXPECT_EQ(lineEndingFromIndex(-1), std::nullopt);
    EXPECT_EQ(lineEndingFromIndex(3), LineEnding::crlf);
}

TEST(HexString, SeparatorAndCommentFilter) {
    const QRegularExpression hash(QStringLiteral("#"));
    EXPECT_EQ(toHexString(QByteArray()), "");
    EXPECT_EQ(toHexString(QByteArray(), " "), "");
    EXPECT_EQ(toHexString(QByteArray(), " ", &hash), "");
    EXPECT_EQ(toHexString("\x0A\xFF"), "0AFF");
    EXPECT_EQ(toHexString("\x0A\xFF", " "), "0A FF");
    // Bytes before the comment joined by single spaces, then the separator, then the text.
    EXPECT_EQ(toHexString("AB#x", " ", &hash), "41 42 #x");
    // The separator given stands only between bytes and comment, so "AB#x" with a bar gives "41
    // 42|#x". It is written even when no byte comes before the comment.
    EXPECT_EQ(toHexString("AB#x", "|", &hash), "41 42|#x");
    EXPECT_EQ(toHexString("#x", "|", &hash), "|#x");
    // Without a match the given separator is not used.
    EXPECT_EQ(toHexString("AB", "-", &hash), "41 42");
}

TEST(ByteText, LatinOneBothWays) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
    }
    const QString text = toAscii(all);
    // Must stop the test on a wrong size, because the loop below indexes all 256 characters.
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(text[b].unicode(), b);
    }
    // The way back undoes the first conversion for every byte value. Beyond that range U+0142 is
    // cut to 0x42, which is "B", and U+20AC to 0xAC.
    EXPECT_EQ(latin1Bytes(text), all);
    // Characters above 255 keep their low byte.
    EXPECT_EQ(latin1Bytes(QStringLiteral(u"A\u0142\u20AC")), QByteArray("AB\xAC"));
}

TEST(Timestamps, FormatsByPattern) {
    // Single digits and 42 ms are chosen to show the padding: two places for each clock part,
    // three for the milliseconds, so 42 appears as 042.
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 5, 7, 42), QTimeZone::systemTimeZone());
    EXPECT_EQ(format(TimestampFormat::none, t), "");
    EXPECT_EQ(format(TimestampFormat::hhmmss, t), "09:05:07");
    EXPECT_EQ(format(TimestampFormat::hhmmssSSS, t), "09:05:07:042");
    EXPECT_EQ(format(TimestampFormat::ms, t), QString::number(t.toMSecsSinceEpoch()));

    const QDateTime late(QDate(2024, 3, 5), QTime(23, 59, 58, 0), QTimeZone::systemTimeZone());
    EXPECT_EQ(format(TimestampFormat::hhmmss, late), "23:59:58");
    EXPECT_EQ(format(TimestampFormat::hhmmssSSS, late), "23:59:58:000");
}

TEST(Timestamps, MicrosecondsTruncateToMilliseconds) {
    // The last 999 microseconds would round up to 124 ms; the expected 123 shows that they are
    // dropped.
    const qint64 us = 1'700'000'000'123'999;
    EXPECT_EQ(formatMicros(TimestampFormat::ms, us), "1700000000123");
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    EXPECT_EQ(formatMicros(TimestampFormat::hhmmssSSS, us),
              local.toString(QStringLiteral("HH:mm:ss:zzz")));
    EXPECT_EQ(formatMicros(TimestampFormat::none, us), "");

    // The fourth argument sets the stamp, so this line does not read the clock.
    const RespLine line(LineEnding::none, "x", false, us);
    EXPECT_EQ(line.getTimeStamp(TimestampFormat::ms), "1700000000123");
    EXPECT_EQ(line.getTimeStamp(TimestampFormat::none), "");
    EXPECT_EQ(line.timestamp(), local);
    EXPECT_EQ(line.getLineEnding(true), "");
    EXPECT_EQ(line.getLineEnding(false), "");
}

// The clock text of a time stamp is the system zone's wall clock, across
// daylight-saving transitions (whole-hour, half-hour and odd offsets), the
// same as Qt's own conversion, in every zone TZ names.
TEST(Timestamps, ClockTextFollowsTheSystemZoneAcrossTransitions) {
    const QByteArray savedTz = qgetenv("TZ");
    // Remembered apart from the value, since a variable that is unset and one that is empty both
    // read as an empty string.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    for (const char* id :
         {"Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns", "Asia/Kolkata", "UTC"}) {
        qputenv("TZ", id);
        const QTimeZone zone(id);
        ASSERT_TRUE(zone.isValid()) << id;
        // Every 7 h 13 min 1.5 s through two years, and around each transition.
        std::vector<qint64> instants;
        const qint64 start = 1'700'000'000'000;
        // The step does not divide a day evenly, so the samples drift through the hours of the
        // clock. Two years give 2,426 of them.
        for (qint64 ms = start; ms < start + 2 * 365LL * 86'400'000; ms += 26'001'500) {
            instants.push_back(ms);
        }
        for (const auto& t :
             zone.transitions(QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()),
                              QDateTime::fromMSecsSinceEpoch(start + 2 * 365LL * 86'400'000,
                                                             QTimeZone::utc()))) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            // Offsets in milliseconds: just over an hour before the change, the last one before
            // it, the change itself, the next one, and just under half an hour after. The last
            // falls within the stretch of clock time that is skipped or repeated even where the
            // shift is only 30 minutes.
            for (const qint64 d : {-3'600'001LL, -1LL, 0LL, 1LL, 1'799'999LL}) {
                instants.push_back(at + d);
            }
        }
        for (const qint64 ms : instants) {
            const QString expected =
                QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("HH:mm:ss:zzz"));
            // Adding 999 microseconds must not change the text, so truncation is checked at each
            // instant as well.
            ASSERT_EQ(formatMicros(TimestampFormat::hhmmssSSS, ms * 1000 + 999), expected)
                << id << " at " << ms;
            // The first eight characters of the expected text are the hours, minutes and seconds
            // with their colons.
            ASSERT_EQ(formatMicros(TimestampFormat::hhmmss, ms * 1000), expected.left(8))
                << id << " at " << ms;
        }
    }
    if (hadTz) {
        qputenv("TZ", savedTz);
    } else {
        qunsetenv("TZ");
    }
}

TEST(Timestamps, NewLineTakesTheClock) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const RespLine line(LineEnding::cr, "x");
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The stamp is divided down to milliseconds to match the two clock readings, which enclose the
    // construction.
    EXPECT_GE(line.timestampUs() / 1000, before);
    EXPECT_LE(line.timestampUs() / 1000, after);
    EXPECT_EQ(line.getTimeStamp(TimestampFormat::ms).size(), 13);
}

}  // namespace
}  // namespace quillon
