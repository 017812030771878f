// A command file read as a sequence, over any bytes: reading never crashes,
// an error names a line of the input, and the steps it gives are whole:
// each in the order and range of the lines, repeats paired with their ends,
// patterns compiled, times and counts in range. The stream matcher then
// reads the input itself in two chunks for every expect pattern found.
// Input: the text of a command file, one byte per character.
#include "fuzz_check.h"
#include "model/cmd_line.h"
#include "provider/sequence_script.h"
#include "view_logic/sequence_lines.h"

#include <cstdint>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<CmdLine> stored;
    for (const QByteArray& line : bytes.split('\n')) {
        stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), QString::fromLatin1(line)));
    }
    const int count = int(stored.size());
    const auto parse = SequenceScript::parse(sequenceLines(stored));
    if (!parse.script) {
        FUZZ_CHECK(parse.errorLine >= 1 && parse.errorLine <= count);
        FUZZ_CHECK(!parse.error.isEmpty());
        return 0;
    }
    const auto& steps = parse.script->steps;
    int previous = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const SequenceStep& step = steps[i];
        FUZZ_CHECK(step.lineNo > previous && step.lineNo <= count);
        previous = step.lineNo;
        switch (step.kind) {
            case SequenceStepKind::command:
                FUZZ_CHECK(!step.command.isEmpty() && step.command == step.command.trimmed());
                break;
            case SequenceStepKind::expect:
            case SequenceStepKind::fail:
                FUZZ_CHECK(step.pattern != nullptr);
                FUZZ_CHECK(step.value >= -1 && step.value <= SequenceScript::kMaxMs);
                if (step.kind == SequenceStepKind::expect) {
                    StreamMatcher matcher(step.pattern);
                    const qsizetype half = bytes.size() / 2;
                    const bool whole = matcher.feed(QByteArrayView(bytes).first(half)) ||
                                       matcher.feed(QByteArrayView(bytes).sliced(half));
                    FUZZ_CHECK(whole == matcher.matched());
                    FUZZ_CHECK(!whole || matcher.rest().size() <= bytes.size());
                }
                break;
            case SequenceStepKind::wait:
            case SequenceStepKind::timeout:
                FUZZ_CHECK(step.value >= 0 && step.value <= SequenceScript::kMaxMs);
                break;
            case SequenceStepKind::repeat:
                FUZZ_CHECK(step.value >= 0 && step.value <= SequenceScript::kMaxRepeat);
                FUZZ_CHECK(step.partner > int(i) && size_t(step.partner) < steps.size());
                FUZZ_CHECK(steps[size_t(step.partner)].kind == SequenceStepKind::end);
                FUZZ_CHECK(steps[size_t(step.partner)].partner == int(i));
                break;
            case SequenceStepKind::end:
                FUZZ_CHECK(step.partner >= 0 && step.partner < int(i));
                FUZZ_CHECK(steps[size_t(step.partner)].kind == SequenceStepKind::repeat);
                break;
        }
    }
    return 0;
}
