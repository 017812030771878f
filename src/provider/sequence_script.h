#pragma once

#include "provider/stream_matcher.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillon {

// One line of a command file as a sequence reads it: its number in the file,
// its stored text (one character per byte, comments included) and what
// Enter would send for it.
struct SequenceLine {
    int lineNo = 0;
    QString text;
    QString command;
};

enum class SequenceStepKind { command, wait, expect, fail, timeout, repeat, end };

struct SequenceStep {
    SequenceStepKind kind = SequenceStepKind::command;
    int lineNo = 0;
    // The command as Enter sends it (with any ${name} still in it).
    QString command;
    // expect and fail.
    std::shared_ptr<const StreamPattern> pattern;
    // wait and timeout: milliseconds; expect: its own time-out, or -1 for
    // the run's current one; repeat: how many times.
    qint64 value = -1;
    // repeat: the index of its end; end: the index of its repeat.
    int partner = -1;
};

// A command file's lines read as a sequence of steps. A line whose comment
// begins with "#!" is a step directive; every other line that Enter would
// send something for is a command; blank and comment-only lines are
// skipped. Pure: no event loop, any thread.
struct SequenceScript {
    std::vector<SequenceStep> steps;

    static constexpr qint64 kDefaultTimeoutMs = 2000;
    static constexpr qint64 kMaxMs = 24LL * 3600 * 1000;
    static constexpr qint64 kMaxRepeat = 1'000'000'000;

    struct Parse;
    // The steps, or the first error: its line and what is wrong.
    static Parse parse(const std::vector<SequenceLine>& lines);

    // Where the directive comment of `text` begins, or -1 when the line has
    // none ("#!" opening its first comment). For the editor's colouring too.
    static qsizetype directiveStart(QStringView text);
};

struct SequenceScript::Parse {
    std::optional<SequenceScript> script;
    int errorLine = 0;
    QString error;
};

}  // namespace quillon
