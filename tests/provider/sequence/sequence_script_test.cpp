// Command files read as sequences: which lines are steps, what each
// directive gives, and the error (line and wording) for each kind of mistake.
// The lines go through the same reading as the editor's Enter.

#include "provider/sequence_script.h"
#include "model/cmd_line.h"
#include "shared/command_language.h"
#include "view_logic/sequence_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// With `hex` set, each line is read as hexadecimal bytes and otherwise as typed text; both kinds
// then go through the same conversion to sequence lines.
std::vector<SequenceLine> linesOf(const QString& text, bool hex = false) {
    std::vector<CmdLine> stored;
    qint64 n = 1;
    for (const QString& line : text.split(u'\n')) {
        // Only the chosen branch is evaluated, so `n` goes up once per line.
        stored.push_back(hex ? CmdLine::fromHexString(n++, line, commentPattern)
                             : CmdLine::fromString(n++, line));
    }
    return sequenceLines(stored);
}

// A short form of the steps: "cmd:INV@1 wait:500@2 expect:OK/-1@3 ...".
std::string describe(const SequenceScript& script) {
    QStringList parts;
    for (const SequenceStep& step : script.steps) {
        QString part;
        // The pattern is read only for expect and fail steps, and the partner only for repeat and
        // end.
        switch (step.kind) {
            case SequenceStepKind::command:
                part = QStringLiteral("cmd:") + step.command;
                break;
            case SequenceStepKind::wait:
                part = QStringLiteral("wait:%1").arg(step.value);
                break;
            case SequenceStepKind::timeout:
                part = QStringLiteral("timeout:%1").arg(step.value);
                break;
            case SequenceStepKind::expect:
                // A value of -1 means the expect carries no time of its own; "within 250" gives
                // 250.
                part = QStringLiteral("expect:%1/%2").arg(step.pattern->source()).arg(step.value);
                break;
            case SequenceStepKind::fail:
                part = QStringLiteral("fail:") + step.pattern->source();
                break;
            case SequenceStepKind::repeat:
                // The partner is the 0-based index of the matching step, not a line number. In
                // "repeat:2>5@1" the repeat is step 0 and its end is step 5, which points back
                // with "end<0".
                part = QStringLiteral("repeat:%1>%2").arg(step.value).arg(step.partner);
                break;
            case SequenceStepKind::end:
                part = QStringLiteral("end<%1").arg(step.partner);
                break;
        }
        parts << part + QStringLiteral("@%1").arg(step.lineNo);
    }
    return parts.join(u' ').toStdString();
}

struct ValidCase {
    const char* name;
    const char* text;
    const char* steps;
};

class ValidScripts : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidScripts, GiveTheirSteps) {
    const auto parse = SequenceScript::parse(linesOf(QString::fromUtf8(GetParam().text)));
    // Has to stop the test here, because the next line dereferences the script.
    ASSERT_TRUE(parse.script.has_value()) << parse.errorLine << ": " << parse.error.toStdString();
    EXPECT_EQ(describe(*parse.script), GetParam().steps);
}

// The marker needs no space after it, as "#!wait 5" shows. An escaped hash keeps its backslash in
// the step. Spaces around a pattern are dropped, so "  login: " becomes "login:". The word
// "within" counts as a time limit only when it follows a pattern, and a repeat count of 0 is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Directives, ValidScripts,
    ::testing::Values(
        ValidCase{"commands_and_blank_lines", "INV\n\n  VER  \n", "cmd:INV@1 cmd:VER@3"},
        ValidCase{"plain_comments_stay_comments", "# setup\n// note\nINV # trailing\n#!wait 5",
                  "cmd:INV@3 wait:5@4"},
        ValidCase{"escaped_hash_is_data", "SET \\#1\n", "cmd:SET \\#1@1"},
        ValidCase{"wait_and_timeout", "#! wait 0\n#! timeout 1500", "wait:0@1 timeout:1500@2"},
        ValidCase{"expect_default_and_within",
                  "#! expect OK\n#! expect  login: \n#! expect ^\\d+ within 250",
                  "expect:OK/-1@1 expect:login:/-1@2 expect:^\\d+/250@3"},
        ValidCase{"within_inside_a_pattern_is_text", "#! expect within reach",
                  "expect:within reach/-1@1"},
        ValidCase{"fail_and_named_group", "#! fail ERROR|NAK\n#! expect (?<epc>[0-9A-F]{24})",
                  "fail:ERROR|NAK@1 expect:(?<epc>[0-9A-F]{24})/-1@2"},
        ValidCase{"nested_repeats", "#! repeat 2\nA\n#! repeat 3\nB\n#! end\n#! end",
                  "repeat:2>5@1 cmd:A@2 repeat:3>4@3 cmd:B@4 end<2@5 end<0@6"},
        ValidCase{"keywords_in_any_case", "#! WAIT 1\n#! Repeat 0\n#! END",
                  "wait:1@1 repeat:0>2@2 end<1@3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* text;
    int line;
    const char* error;  // a part of the message
};

class BadScripts : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BadScripts, NameTheLineAndTheMistake) {
    const auto parse = SequenceScript::parse(linesOf(QString::fromUtf8(GetParam().text)));
    ASSERT_FALSE(parse.script.has_value());
    EXPECT_EQ(parse.errorLine, GetParam().line);
    // Only a part is compared, so a case pins down the wording that matters and not the whole
    // sentence.
    EXPECT_TRUE(parse.error.contains(QString::fromUtf8(GetParam().error)))
        << parse.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Directives, BadScripts,
    ::testing::Values(
        ErrorCase{"unknown_step", "INV\n#! wiat 10", 2, "unknown step \u201Cwiat\u201D"},
        ErrorCase{"bare_marker", "#!", 1, "needs a step"},
        ErrorCase{"wait_without_time", "#! wait", 1, "not nothing"},
        ErrorCase{"wait_not_a_number", "#! wait 1s", 1, "not \u201C1s\u201D"},
        ErrorCase{"wait_negative", "#! wait -5", 1, "from 0 to"},
        ErrorCase{"wait_too_long", "#! wait 86400001", 1, "from 0 to 86400000"},
        ErrorCase{"timeout_not_a_number", "#! timeout x", 1, "\u201Ctimeout\u201D needs"},
        ErrorCase{"repeat_without_count", "#! repeat\n#! end", 1, "needs a count"},
        ErrorCase{"expect_without_pattern", "#! expect   ", 1, "needs a pattern"},
        ErrorCase{"bad_within", "#! expect OK within 2s", 1, "\u201Cwithin\u201D needs"},
        ErrorCase{"pattern_does_not_compile", "\n#! expect (OK", 2, "is not valid"},
        ErrorCase{"fail_without_pattern", "#! fail", 1, "needs a pattern"},
        ErrorCase{"end_without_repeat", "A\n#! end", 2, "without a \u201Crepeat\u201D"},
        ErrorCase{"repeat_without_end", "#! repeat 2\n#! repeat 2\n#! end", 1, "without an"},
        ErrorCase{"end_with_text", "#! repeat 2\n#! end now", 2, "takes nothing"},
        ErrorCase{"step_after_a_command", "INV #! expect OK", 1, "stand alone"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceScriptLines, HexadecimalLinesSendTheirBytesAndKeepTheirDirectives) {
    // In hexadecimal mode the stored bytes are what Enter sends.
    const auto parse =
        SequenceScript::parse(linesOf(QStringLiteral("41 42 // ab\n#! expect OK\n23"), true));
    ASSERT_TRUE(parse.script.has_value()) << parse.error.toStdString();
    // 41 42 are the bytes of "AB", and 23 is "#". That byte is data here, so it appears escaped
    // and does not open a comment.
    EXPECT_EQ(describe(*parse.script), "cmd:AB@1 expect:OK/-1@2 cmd:\\#@3");
}

TEST(SequenceScriptLines, ASelectionKeepsTheFileLineNumbers) {
    std::vector<CmdLine> stored;
    for (const char* line : {"A", "#! wait 1", "B", "#! bad"}) {
        stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), QString::fromLatin1(line)));
    }
    // The bounds are 0-based and both included: 1 to 2 picks the second and third lines, which
    // keep the numbers 2 and 3. The bad directive lies outside, so the script is valid.
    const auto parse = SequenceScript::parse(sequenceLines(stored, 1, 2));
    ASSERT_TRUE(parse.script.has_value());
    EXPECT_EQ(describe(*parse.script), "wait:1@2 cmd:B@3");
    EXPECT_EQ(SequenceScript::parse(sequenceLines(stored, 2, 9)).errorLine, 4);
}

// The result is the offset of the "#!" marker, or -1 if the line has none that counts.
TEST(SequenceScriptLines, DirectiveStartIsTheFirstCommentOnly) {
    EXPECT_EQ(SequenceScript::directiveStart(u"#! wait 1"), 0);
    // Leading spaces are part of the offset, and text may follow the marker directly.
    EXPECT_EQ(SequenceScript::directiveStart(u"  #!x"), 2);
    // The first "#" already opens a plain comment, so the marker after it is only text; "//" has
    // the same effect.
    EXPECT_EQ(SequenceScript::directiveStart(u"# #! not"), -1);
    EXPECT_EQ(SequenceScript::directiveStart(u"// #! not"), -1);
    // The backslash makes the hash data, so no marker is left.
    EXPECT_EQ(SequenceScript::directiveStart(u"\\#! not"), -1);
    EXPECT_EQ(SequenceScript::directiveStart(u"INV"), -1);
}

}  // namespace
}  // namespace quillon
