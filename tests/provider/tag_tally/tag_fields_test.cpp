// Named groups as fields of a tag: a table of patterns and lines giving each
// field's figures, the patterns whose groups cannot make columns, the reads
// per value of a field, and the CSV with fields against a hand-written file.
#include "provider/tag_fields.h"
#include "provider/tag_export.h"
#include "provider/tag_tally.h"
#include "provider/tag_tally_pattern.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Times are in microseconds, so this is one second, and kT0 is a whole number of seconds since the
// epoch in the same unit.
constexpr qint64 kSecond = 1'000'000;
constexpr qint64 kT0 = 1'700'000'000 * kSecond;

// What a field of a tag shows: its last value and, for a field of numbers,
// min / mean / max.
struct Figures {
    std::string last;
    // Set together or not at all: PrintTo tests min and then dereferences the other two.
    std::optional<double> min, mean, max;
    // Compares the doubles exactly, so an expected mean is written as the division that yields it,
    // such as 4.0 / 3, and not as a rounded decimal.
    bool operator==(const Figures&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Figures;
// without it a mismatch would not print in readable form.
void PrintTo(const Figures& f, std::ostream* os) {
    *os << '"' << f.last << '"';
    if (f.min) {
        *os << " (" << *f.min << " / " << *f.mean << " / " << *f.max << ")";
    }
}

Figures text(std::string last) {
    return {std::move(last), std::nullopt, std::nullopt, std::nullopt};
}
Figures number(std::string last, double min, double mean, double max) {
    return {std::move(last), min, mean, max};
}

// tag -> field -> figures, for the fields a tag has a value of.
using FieldMap = std::map<std::string, std::map<std::string, Figures>>;

// Turns the tally into nested maps, so a whole case can be compared at once and independently of
// the order in which tags were first seen.
FieldMap fieldsOf(const TagTally& tally) {
    FieldMap out;
    const TagFieldStore& fields = tally.fields();
    for (qsizetype id = 0; id < tally.tagCount(); ++id) {
        const QByteArrayView tag = tally.tag(id);
        // Creates the entry before any field is looked at, so a tag that has no values still
        // appears, with an empty map.
        auto& row = out[std::string(tag.data(), std::size_t(tag.size()))];
        for (int f = 0; f < fields.count(); ++f) {
            const TagFieldCell& cell = fields.cell(id, f);
            // A field without a value is left out and not shown as an empty string, which keeps
            // the two apart in the comparison.
            if (!cell.hasValue()) {
                continue;
            }
            const QByteArrayView last = fields.last(cell);
            Figures figures = text(std::string(last.data(), std::size_t(last.size())));
            // Numeric is a property of the field across the tags, not of a single cell. One "n/a"
            // read for T2 therefore takes the min, mean and max away from T1 as well.
            if (fields.isNumeric(f)) {
                figures.min = cell.min;
                figures.mean = cell.mean();
                figures.max = cell.max;
            }
            row[fields.names()[f].toStdString()] = figures;
        }
    }
    return out;
}

struct FieldCase {
    const char* name;
    const char* pattern;
    std::vector<QByteArray> lines;  // a second apart, oldest first
    std::vector<std::string> fields;
    FieldMap expected;
    // Reads per tag. A read counts here even when it brought no field value.
    std::map<std::string, qint64> counts;
};

class TagFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TagFieldTest, NamedGroupsGiveEachTagItsFieldsFigures) {
    const FieldCase& c = GetParam();
    TagTally tally;
    // Stops on a refused pattern and prints the reason, since the checks below would be
    // meaningless.
    ASSERT_TRUE(tally.setPattern(QString::fromUtf8(c.pattern)))
        << tagPatternError(QString::fromUtf8(c.pattern)).toStdString();
    ASSERT_EQ(tally.fields().count(), int(c.fields.size()));
    for (std::size_t f = 0; f < c.fields.size(); ++f) {
        EXPECT_EQ(tally.fields().names()[int(f)].toStdString(), c.fields[f]);
    }
    qint64 t = kT0;
    for (const QByteArray& line : c.lines) {
        // The time is advanced before it is passed, so the first line is counted at kT0 plus one
        // second.
        tally.countLine(line, t += kSecond);
    }
    EXPECT_EQ(fieldsOf(tally), c.expected);
    std::map<std::string, qint64> counts;
    for (qsizetype id = 0; id < tally.tagCount(); ++id) {
        counts[tally.tag(id).toByteArray().toStdString()] = tally.count(id);
    }
    EXPECT_EQ(counts, c.counts);
}

// The rssi group takes any run of non-blank characters, so the same pattern serves the case with
// numbers and the one where a read says "n/a".
const char* const kReader = "(?<tag>T\\d) RSSI=(?<rssi>\\S+) ANT=(?<ant>\\d+)";

// In the first case T1 reads -61, -70 and -58, giving a last value of -58 and a mean of -189 / 3 =
// -63. A sign and a bare leading point are accepted as numbers, as in +3 and .25, while 1e3, 12.
// and 0x1F are expected as text. In the case with optional groups T1 has four reads but just two
// rssi values, -50 and -60, so the mean is -55: a read without a value neither clears the field
// nor enters its mean.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagFieldTest,
    ::testing::Values(
        FieldCase{
            "NumbersGiveLastMinMeanMax",
            kReader,
            {"T1 RSSI=-61 ANT=1", "T1 RSSI=-70 ANT=2", "T2 RSSI=-40 ANT=2", "T1 RSSI=-58 ANT=1"},
            {"rssi", "ant"},
            {{"T1", {{"rssi", number("-58", -70, -63, -58)}, {"ant", number("1", 1, 4.0 / 3, 2)}}},
             {"T2", {{"rssi", number("-40", -40, -40, -40)}, {"ant", number("2", 2, 2, 2)}}}},
            {{"T1", 3}, {"T2", 1}}},
        FieldCase{"NegativeAndDecimalNumbers",
                  "(?<tag>T\\d)=(?<v>\\S+)",
                  {"T1=-0.5", "T1=+3", "T1=.25", "T1=-12.75"},
                  {"v"},
                  {{"T1", {{"v", number("-12.75", -12.75, -10.0 / 4, 3)}}}},
                  {{"T1", 4}}},
        FieldCase{"AFieldThatIsSometimesTextIsText",
                  kReader,
                  {"T1 RSSI=-61 ANT=1", "T2 RSSI=n/a ANT=1", "T1 RSSI=-59.5 ANT=1"},
                  {"rssi", "ant"},
                  {{"T1", {{"rssi", text("-59.5")}, {"ant", number("1", 1, 1, 1)}}},
                   {"T2", {{"rssi", text("n/a")}, {"ant", number("1", 1, 1, 1)}}}},
                  {{"T1", 2}, {"T2", 1}}},
        FieldCase{"NotNumbersButText",
                  "(?<tag>T\\d)=(?<v>\\S+)",
                  {"T1=1e3", "T2=12.", "T3=-", "T4=0x1F", "T5=1,5"},
                  {"v"},
                  {{"T1", {{"v", text("1e3")}}},
                   {"T2", {{"v", text("12.")}}},
                   {"T3", {{"v", text("-")}}},
                   {"T4", {{"v", text("0x1F")}}},
                   {"T5", {{"v", text("1,5")}}}},
                  {{"T1", 1}, {"T2", 1}, {"T3", 1}, {"T4", 1}, {"T5", 1}}},
        FieldCase{"AGroupThatTookNoPartLeavesTheFieldAsItWas",
                  "(?<tag>T\\d)(?: RSSI=(?<rssi>-?\\d+))?(?: ANT=(?<ant>\\d))?",
                  {"T1 RSSI=-50", "T1 ANT=3", "T1", "T1 RSSI=-60", "T2"},
                  {"rssi", "ant"},
                  {{"T1", {{"rssi", number("-60", -60, -55, -50)}, {"ant", number("3", 3, 3, 3)}}},
                   {"T2", {}}},
                  {{"T1", 4}, {"T2", 1}}},
        FieldCase{"AGroupThatMatchedNothingIsNoValue",
                  "(?<tag>T\\d)=(?<v>\\d*);",
                  {"T1=5;", "T1=;"},
                  {"v"},
                  {{"T1", {{"v", number("5", 5, 5, 5)}}}},
                  {{"T1", 2}}},
        FieldCase{"SeveralReadsInALineTakeTheirOwnValues",
                  "(?<tag>T\\d):(?<v>\\d+)",
                  {"T1:5 T2:9 T1:7"},
                  {"v"},
                  {{"T1", {{"v", number("7", 5, 6, 7)}}}, {"T2", {{"v", number("9", 9, 9, 9)}}}},
                  {{"T1", 2}, {"T2", 1}}},
        FieldCase{"WithoutTagTheFirstGroupIsTheKeyAndNoField",
                  "(?<epc>[0-9A-F]{4}),(?<rssi>-\\d+)",
                  {"ABCD,-50", "ABCD,-52"},
                  {"rssi"},
                  {{"ABCD", {{"rssi", number("-52", -52, -51, -50)}}}},
                  {{"ABCD", 2}}},
        FieldCase{"TheTagGroupMayComeLast",
                  "(?<rssi>-\\d+) (\\w+) (?<tag>[A-Z]+\\d)",
                  {"-50 x AB1", "-40 y AB1"},
                  {"rssi"},
                  {{"AB1", {{"rssi", number("-40", -50, -45, -40)}}}},
                  {{"AB1", 2}}},
        FieldCase{"LongValuesAreKeptWhole",
                  "(?<tag>T\\d) (?<note>.+)",
                  {"T1 a note longer than a cell holds", "T2 another long one, with a comma",
                   "T1 short", "T1 long once more, and again"},
                  {"note"},
                  {{"T1", {{"note", text("long once more, and again")}}},
                   {"T2", {{"note", text("another long one, with a comma")}}}},
                  {{"T1", 3}, {"T2", 1}}},
        FieldCase{"PatternsWithoutNamedGroupsHaveNoFields",
                  "EPC=([0-9A-F]+);(RSSI=-\\d+)?",
                  {"EPC=1234;RSSI=-50", "EPC=99;"},
                  {},
                  {{"1234", {}}, {"99", {}}},
                  {{"1234", 1}, {"99", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The newest read by time that carries a value decides, not the one counted last. The read at
// second 9 has none, so b from second 8 stands and a from second 7 does not replace it. Then c at
// second 10 takes over, and the late line from second 1 changes nothing.
TEST(TagFieldOrder, TheLastValueIsTheNewestReadsInWhateverOrderLinesAreCounted) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("(?<tag>T\\d)(?: V=(?<v>\\w+))?"));
    // Newest first, as held lines are counted again, then a line arriving now.
    tally.countLine("T1", kT0 + 9 * kSecond);  // the newest read has no value
    tally.countLine("T1 V=b", kT0 + 8 * kSecond);
    tally.countLine("T1 V=a", kT0 + 7 * kSecond);
    EXPECT_EQ(tally.fields().last(tally.fields().cell(0, 0)), "b");
    tally.countLine("T1 V=c", kT0 + 10 * kSecond);
    EXPECT_EQ(tally.fields().last(tally.fields().cell(0, 0)), "c");
    tally.countLine("T1 V=old", kT0 + 1 * kSecond);
    EXPECT_EQ(tally.fields().last(tally.fields().cell(0, 0)), "c");
    EXPECT_FALSE(tally.fields().isNumeric(0));
}

TEST(TagFieldOrder, ANewPatternWithOtherFieldsStartsThemEmpty) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("(?<tag>T\\d) (?<a>\\d+)"));
    tally.countLine("T1 5", kT0);
    ASSERT_TRUE(tally.setPattern("(?<tag>T\\d) (?<b>\\d+)"));
    ASSERT_EQ(tally.fields().count(), 1);
    EXPECT_EQ(tally.fields().names().front(), "b");
    // The tag T1 is still there with id 0 after the change of pattern, but its value 5 belonged to
    // field a and must not show up under b. T2 below accordingly gets id 1.
    EXPECT_FALSE(tally.fields().cell(0, 0).hasValue());
    tally.countLine("T2 7", kT0);
    EXPECT_EQ(tally.fields().last(tally.fields().cell(1, 0)), "7");
    // Removes the values but keeps the pattern in force, so its one column remains.
    tally.clear();
    EXPECT_EQ(tally.fields().count(), 1);
    EXPECT_FALSE(tally.fields().isNumeric(0));  // no values: not yet a field of numbers
}

// ---- Patterns whose groups make no columns ----

QString fields(int n, const char* tag = "(?<tag>T\\d)") {
    QString pattern = QString::fromLatin1(tag);
    for (int i = 0; i < n; ++i) {
        pattern += QStringLiteral(" (?<f%1>\\d)").arg(i);
    }
    return pattern;
}

struct ErrorCase {
    const char* name;
    QString pattern;
    // Also the expected outcome of setPattern: it returns true exactly when this is empty.
    QString error;  // empty: in force
};

class TagPatternErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TagPatternErrorTest, SaysWhyAndCountsNothingUnderIt) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(tagPatternError(c.pattern), c.error);
    TagTally tally;
    // A working pattern is put in force first, so that a refusal can be seen to leave it
    // untouched.
    ASSERT_TRUE(tally.setPattern("T\\d"));
    EXPECT_EQ(tally.setPattern(c.pattern), c.error.isEmpty());
    if (!c.error.isEmpty()) {
        EXPECT_EQ(tally.pattern(), "T\\d");
        EXPECT_EQ(tally.fields().count(), 0);
        // One read under the old pattern, with the digits ignored: a refused pattern must leave
        // neither its fields nor its key behind.
        tally.countLine("T1 1 2 3", kT0);
        EXPECT_EQ(tally.tagCount(), 1);
        EXPECT_EQ(tally.tag(0), "T1");  // counted by the pattern in force alone
    }
}

// The limit of 16 is on fields, not on named groups. With sixteen fields behind a first group
// named k there are seventeen named groups, but k serves as the key, so the pattern is accepted.
// The prefix (?J) makes the regular expression engine itself accept repeated names, and the same
// refusal is still expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagPatternErrorTest,
    ::testing::Values(
        ErrorCase{"PlainPattern", "T\\d", ""}, ErrorCase{"SixteenFields", fields(16), ""},
        ErrorCase{"SeventeenFields", fields(17), "Not in force: 17 fields, at most 16"},
        ErrorCase{"SeventeenNamedGroupsOneOfThemTheKey", fields(16, "(?<k>T\\d)"), ""},
        ErrorCase{"AFieldNamedTwice", "(?<tag>T\\d) (?<rssi>\\d) (?<rssi>\\d)",
                  "Not in force: the name rssi is given to two groups"},
        ErrorCase{"AFieldNamedTwiceWithDuplicatesAllowed", "(?J)(?<tag>T\\d)(?<v>a)|(?<v>b)",
                  "Not in force: the name v is given to two groups"},
        ErrorCase{"TagNamedTwice", "(?<tag>T\\d)|(?<tag>U\\d)",
                  "Not in force: the name tag is given to two groups"},
        ErrorCase{"DoesNotCompile", "(?<tag>T\\d", "Not in force: missing closing parenthesis"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagPatternKey, MatchesWhoseTagGroupTookNoPartAreCountedApart) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("(?:(?<tag>X\\d)|\\d+)"));
    EXPECT_TRUE(tally.keyIsNamed());
    // Both numbers match through the second alternative, where the tag group takes no part. They
    // are not reads, so the call returns 0, and they go into the separate count of 2.
    EXPECT_EQ(tally.countLine("12 34", kT0), 0);
    EXPECT_EQ(tally.keylessMatches(), 2);
    EXPECT_EQ(tally.readCount(), 0);
    EXPECT_EQ(tally.countLine("X1", kT0), 1);
    // A new pattern starts the count of keyless matches again, and its plain group is a key
    // without a name.
    ASSERT_TRUE(tally.setPattern("(\\d)"));
    EXPECT_FALSE(tally.keyIsNamed());
    EXPECT_EQ(tally.keylessMatches(), 0);
}

// ---- Reads per value ----

TEST(TagFieldSplit, EachOfTheFirstEightValuesHasItsReadsTheRestAreOther) {
    TagTally tally;
    ASSERT_TRUE(tally.setPattern("(?<tag>T\\d) ANT=(?<ant>\\d+)"));
    // Values 1 to 10: value v read v times, at second 100 + v.
    for (int v = 1; v <= 10; ++v) {
        for (int i = 0; i < v; ++i) {
            // The ten values first appear in ascending order, which fixes their slots: 1 to 8 fill
            // slots 0 to 7, and 9 and 10 find no slot left.
            tally.countLine("T1 ANT=" + QByteArray::number(v), kT0 + (100 + v) * kSecond);
        }
    }
    // A read of the value 3 by another tag. The split runs across tags, so slot 2 ends up with 3 +
    // 1 = 4 reads.
    tally.countLine("T2 ANT=3", kT0 + 103 * kSecond);
    const TagFieldStore& fields = tally.fields();
    ASSERT_EQ(fields.splitValueCount(0), TagFieldStore::kSplitValues);
    for (int slot = 0; slot < TagFieldStore::kSplitValues; ++slot) {
        EXPECT_EQ(fields.splitValue(0, slot), QByteArray::number(slot + 1));
        EXPECT_EQ(fields.splitReads(0, slot), slot + 1 + (slot == 2 ? 1 : 0));
    }
    // The nine reads of value 9 and the ten of value 10.
    EXPECT_EQ(fields.splitReads(0, TagFieldStore::kOther), 9 + 10);
    // The plot ends at the second passed in, which is element 59. With second 110 there, second
    // 103 is seven places earlier, at 59 - 7 = 52, and holds the four reads of value 3.
    const auto plot = fields.splitPlot(0, 2, secondOf(kT0) + 110);
    EXPECT_EQ(plot[59 - 7], 4);  // second 103
    // The last element covers second 110 alone, so it shows the ten reads of value 10 and not the
    // nine from the second before.
    EXPECT_EQ(fields.splitPlot(0, TagFieldStore::kOther, secondOf(kT0) + 110)[59], 10);
}

// ---- The CSV with fields ----

TEST(TagCsvFields, MatchesTheHandWrittenFile) {
    TagTally tally;
    // The note uses [\s\S]* so that it runs across line breaks, which the last line counted below
    // depends on. Both fields are optional, so a bare key with its semicolon is still a read.
    ASSERT_TRUE(
        tally.setPattern("(?<tag>[^ ;]+);(?: RSSI=(?<rssi>\\S+))?(?: NOTE=(?<note>[\\s\\S]*))?"));
    // Built from local time and scaled from milliseconds to the microseconds the tally uses, so
    // the instant depends on the machine's time zone.
    const qint64 t = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)).toMSecsSinceEpoch() * 1000;
    tally.countLine("E1; RSSI=-61 NOTE=plain", t);
    tally.countLine("E1; RSSI=-70.25 NOTE=second", t + kSecond);
    // The comma is part of the key and has to stay distinguishable from the separator in the CSV.
    tally.countLine("A,B; RSSI=-58", t + 2 * kSecond);
    // On its own the byte e9 is not valid UTF-8, so this key checks how raw bytes are rendered.
    tally.countLine("C\xe9;", t + 3 * kSecond);
    // Quotes, a comma, a line break and raw bytes in one value. The read has no RSSI, so the rssi
    // figures of E1 still rest on -61 and -70.25, with a mean of -65.625.
    tally.countLine("E1; NOTE=says \"hi\",\r\nthen \xe9t\xe9", t + 4 * kSecond);
    QFile expected(QStringLiteral(QUILLON_TAG_CSV_EXPECTED));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << QUILLON_TAG_CSV_EXPECTED;
    // Compared as a whole, so column order, quoting and line ends count too. Converting to
    // std::string lets a failure print the text.
    EXPECT_EQ(renderTagCsv(tally.snapshot()).toStdString(), expected.readAll().toStdString());
}

}  // namespace
}  // namespace quillon
