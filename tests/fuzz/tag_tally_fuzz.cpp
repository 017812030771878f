// The tag tally over received lines: the first line of the input is the tag
// pattern, each further line one received line, a second apart. Whatever the
// pattern and the lines, the tally's books balance: the tags' counts add up
// to the reads, every tag is found under its own number, and its first sight
// comes no later than its last; and each line counts as many reads as a
// search of every rest of it finds (the tally leaves out searches of rests
// too short for a match). Named groups are fields: a field's figures hold
// together (min <= mean <= max over as many numbers as it had values while
// it is a field of numbers), a field of numbers has a number as its last
// value, and the reads per value add up to no more than the reads.
#include "fuzz_check.h"
#include "provider/response_line_filter.h"
#include "provider/tag_export.h"
#include "provider/tag_tally.h"
#include "provider/tag_tally_pattern.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>

using namespace quillon;

namespace {

// The reads in one line, searching every rest of it.
qint64 referenceReads(const QRegularExpression& expression, const QByteArray& line) {
    const QString subject = QString::fromLatin1(line);
    const int group = tagPatternLayout(expression).keyGroup;
    qint64 reads = 0;
    for (qsizetype offset = 0; offset <= subject.size();) {
        const QRegularExpressionMatch m = expression.match(subject, offset);
        if (!m.hasMatch()) {
            break;
        }
        reads += m.capturedLength(group) > 0 ? 1 : 0;
        offset = m.capturedLength(0) > 0 ? m.capturedEnd(0) : m.capturedEnd(0) + 1;
    }
    return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = bytes.split('\n');

    TagTally tally;
    const QString pattern = QString::fromLatin1(lines.front());
    // Refused, with a reason, or taken: the default stays when refused.
    const bool taken = tally.setPattern(pattern);
    FUZZ_CHECK(taken == tagPatternError(pattern).isEmpty());
    constexpr qint64 kSecondUs = 1'000'000;
    qint64 now = 1'700'000'000 * kSecondUs;
    const auto reference =
        compileUserPattern(tally.pattern(), QRegularExpression::NoPatternOption, false);
    FUZZ_CHECK(reference.has_value());
    qint64 reads = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        now += kSecondUs;
        const qsizetype counted = tally.countLine(lines[i], now);
        FUZZ_CHECK(counted == referenceReads(*reference, lines[i]));
        reads += counted;
    }

    FUZZ_CHECK(tally.readCount() == reads);
    qint64 counted = 0;
    for (qsizetype id = 0; id < tally.tagCount(); ++id) {
        FUZZ_CHECK(!tally.tag(id).isEmpty());
        FUZZ_CHECK(tally.find(tally.tag(id)) == id);
        FUZZ_CHECK(tally.count(id) >= 1);
        FUZZ_CHECK(tally.firstSeenUs(id) <= tally.lastSeenUs(id));
        const double rate = tally.readsPerSecond(id, now);
        FUZZ_CHECK(std::isfinite(rate) && rate >= 0);
        counted += tally.count(id);
    }
    FUZZ_CHECK(counted == reads);

    const TagFieldStore& fields = tally.fields();
    FUZZ_CHECK(fields.count() <= kMaxTagFields);
    for (int f = 0; f < fields.count(); ++f) {
        qint64 withValue = 0;
        for (qsizetype id = 0; id < tally.tagCount(); ++id) {
            const TagFieldCell& cell = fields.cell(id, f);
            if (!cell.hasValue()) {
                FUZZ_CHECK(cell.numbers == 0);
                continue;
            }
            ++withValue;
            FUZZ_CHECK(!fields.last(cell).isEmpty());
            FUZZ_CHECK(cell.numbers <= quint64(tally.count(id)));
            if (fields.isNumeric(f)) {
                FUZZ_CHECK(cell.numbers >= 1);
                FUZZ_CHECK(fieldNumber(fields.last(cell)).has_value());
                const double slack = 1e-9 * (std::abs(cell.min) + std::abs(cell.max) + 1);
                FUZZ_CHECK(cell.min <= cell.max);
                FUZZ_CHECK(cell.mean() >= cell.min - slack && cell.mean() <= cell.max + slack);
            }
        }
        qint64 split = 0;
        FUZZ_CHECK(fields.splitValueCount(f) <= TagFieldStore::kSplitValues);
        for (int slot = 0; slot < fields.splitValueCount(f); ++slot) {
            split += fields.splitReads(f, slot);
        }
        split += fields.splitReads(f, TagFieldStore::kOther);
        FUZZ_CHECK(split <= reads);
        FUZZ_CHECK(withValue == 0 || split >= withValue);
    }
    const QByteArray csv = renderTagCsv(tally.snapshot());
    FUZZ_CHECK(csv.startsWith("tag,count,first_seen,last_seen"));

    qint64 plotted = 0;
    qint64 newTags = 0;
    for (const TagSecond& second : tally.plot(now)) {
        plotted += second.reads;
        newTags += second.newTags;
    }
    FUZZ_CHECK(plotted <= reads);
    FUZZ_CHECK(newTags <= tally.tagCount());
    FUZZ_CHECK(qsizetype(tally.snapshot().rows.size()) == tally.tagCount());

    tally.clear();
    FUZZ_CHECK(tally.tagCount() == 0 && tally.readCount() == 0);
    return 0;
}
