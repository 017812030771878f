/*
 * Turns the lines of a command file into a flat list of steps, or into the first mistake found.
 * parse() asks directiveStart() what each line is, keeps plain commands as they are and hands
 * directive text to readDirective(), which picks readNumber() or readPattern() by the first word.
 * Those return a Directive that carries either a step or an error text. Repeats and ends are
 * linked by index with a stack, so a run can jump between them without searching.
 */
#include "provider/sequence_script.h"

#include "shared/command_language.h"

#include <QRegularExpression>

namespace quillon {

namespace {

// A whole number of milliseconds (or times) in [0, max], or nothing.
std::optional<qint64> count(QStringView text, qint64 max) {
    // Twelve digits at most keep the value far from overflowing qint64 before the check against
    // max. Only the digits 0 to 9 pass, so "-1", "+5" and "1.5" all give nothing.
    if (text.isEmpty() || text.size() > 12) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

QString quoted(QStringView text) {
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

struct Directive {
    std::optional<SequenceStep> step;
    QString error;
};

Directive failure(QString error) {
    return Directive{std::nullopt, std::move(error)};
}

Directive readPattern(SequenceStepKind kind, QStringView word, QStringView rest, int lineNo) {
    SequenceStep step;
    step.kind = kind;
    step.lineNo = lineNo;
    QStringView pattern = rest;
    if (kind == SequenceStepKind::expect) {
        // "within MS" at the end is the expect's own time-out.
        static const QRegularExpression within(QStringLiteral("\\s+within\\s+([-+0-9]\\S*)$"));
        // " OK within 500" gives the pattern "OK" and 500 ms. A digit or sign must follow the
        // word, so "within range" stays part of the pattern, while "within 5s" is taken as a time
        // and refused. With nothing before "within", the pattern comes out empty and is refused
        // below.
        const QRegularExpressionMatch m = within.match(rest);
        if (m.hasMatch()) {
            const auto ms = count(m.capturedView(1), SequenceScript::kMaxMs);
            if (!ms) {
                return failure(QStringLiteral("\u201Cwithin\u201D needs a time in milliseconds "
                                              "from 0 to %1, not %2")
                                   .arg(SequenceScript::kMaxMs)
                                   .arg(quoted(m.capturedView(1))));
            }
            // Without this the value stays -1, which makes the runner use its current time-out.
            step.value = *ms;
            pattern = rest.first(m.capturedStart());
        }
    }
    pattern = pattern.trimmed();
    if (pattern.isEmpty()) {
        return failure(QStringLiteral("%1 needs a pattern, e.g. \u201C#! %2 OK\u201D")
                           .arg(quoted(word), word));
    }
    QString why;
    step.pattern = StreamPattern::compile(pattern.toString(), &why);
    if (!step.pattern) {
        return failure(QStringLiteral("the pattern %1 is not valid: %2").arg(quoted(pattern), why));
    }
    return Directive{step, {}};
}

Directive readNumber(SequenceStepKind kind, QStringView word, QStringView rest, int lineNo,
                     qint64 max, const char* unit) {
    const QStringView value = rest.trimmed();
    const auto n = count(value, max);
    if (!n) {
        return failure(QStringLiteral("%1 needs %2 from 0 to %3, not %4")
                           .arg(quoted(word), QLatin1String(unit))
                           .arg(max)
                           .arg(value.isEmpty() ? QStringLiteral("nothing") : quoted(value)));
    }
    SequenceStep step;
    step.kind = kind;
    step.lineNo = lineNo;
    step.value = *n;
    return Directive{step, {}};
}

// The first word ends at any white space and is compared in lower case, so "WAIT 50" works;
// messages quote it as typed. Trimming the body first also puts an expect's time at the very end,
// where its regular expression looks for it.
Directive readDirective(QStringView body, int lineNo) {
    body = body.trimmed();
    qsizetype gap = 0;
    while (gap < body.size() && !body[gap].isSpace()) {
        ++gap;
    }
    const QStringView word = body.first(gap);
    const QStringView rest = body.mid(gap);
    const QString name = word.toString().toLower();
    if (name == u"wait") {
        return readNumber(SequenceStepKind::wait, word, rest, lineNo, SequenceScript::kMaxMs,
                          "a time in milliseconds");
    }
    if (name == u"timeout") {
        return readNumber(SequenceStepKind::timeout, word, rest, lineNo, SequenceScript::kMaxMs,
                          "a time in milliseconds");
    }
    if (name == u"repeat") {
        return readNumber(SequenceStepKind::repeat, word, rest, lineNo, SequenceScript::kMaxRepeat,
                          "a count");
    }
    if (name == u"expect") {
        return readPattern(SequenceStepKind::expect, word, rest, lineNo);
    }
    if (name == u"fail") {
        return readPattern(SequenceStepKind::fail, word, rest, lineNo);
    }
    if (name == u"end") {
        if (!rest.trimmed().isEmpty()) {
            return failure(QStringLiteral("\u201Cend\u201D takes nothing after it"));
        }
        SequenceStep step;
        step.kind = SequenceStepKind::end;
        step.lineNo = lineNo;
        return Directive{step, {}};
    }
    if (word.isEmpty()) {
        return failure(
            QStringLiteral("\u201C#!\u201D needs a step: wait, expect, fail, timeout, "
                           "repeat or end"));
    }
    return failure(QStringLiteral("unknown step %1; the steps are wait, expect, fail, timeout, "
                                  "repeat and end")
                       .arg(quoted(word)));
}

}  // namespace

// Only the first comment on the line counts: a "#!" further inside an ordinary comment gives -1.
qsizetype SequenceScript::directiveStart(QStringView text) {
    const QRegularExpressionMatch comment = commentPattern.match(text);
    if (!comment.hasMatch()) {
        return -1;
    }
    const qsizetype start = comment.capturedStart();
    return text.mid(start).startsWith(u"#!") ? start : -1;
}

// For a repeat, a command and an end at indices 0, 1 and 2, the repeat's partner becomes 2 and the
// end's becomes 0. Indices are stored rather than pointers because the vector moves its elements
// as it grows.
SequenceScript::Parse SequenceScript::parse(const std::vector<SequenceLine>& lines) {
    SequenceScript script;
    std::vector<int> open;  // indices of repeats waiting for their end
    auto error = [](int lineNo, QString what) {
        Parse parse;
        parse.errorLine = lineNo;
        parse.error = std::move(what);
        return parse;
    };
    for (const SequenceLine& line : lines) {
        const qsizetype at = directiveStart(line.text);
        if (at < 0) {
            if (!line.command.isEmpty()) {
                SequenceStep step;
                step.kind = SequenceStepKind::command;
                step.lineNo = line.lineNo;
                step.command = line.command;
                script.steps.push_back(std::move(step));
            }
            continue;
        }
        // A command before the directive is refused rather than dropped, as a line gives one step
        // at most.
        if (!QStringView(line.text).first(at).trimmed().isEmpty()) {
            return error(line.lineNo, QStringLiteral("a step must stand alone on its line; put "
                                                     "the command on a line of its own"));
        }
        Directive directive = readDirective(QStringView(line.text).mid(at + 2), line.lineNo);
        if (!directive.step) {
            return error(line.lineNo, directive.error);
        }
        // The reference holds only until the vector grows again, so it must not be kept beyond
        // this pass of the loop.
        SequenceStep& step = script.steps.emplace_back(std::move(*directive.step));
        const int index = int(script.steps.size()) - 1;
        if (step.kind == SequenceStepKind::repeat) {
            open.push_back(index);
        } else if (step.kind == SequenceStepKind::end) {
            if (open.empty()) {
                return error(line.lineNo,
                             QStringLiteral("\u201Cend\u201D without a \u201Crepeat\u201D"));
            }
            // An end closes the innermost open repeat, which is last on the stack, and each learns
            // the other's index.
            step.partner = open.back();
            script.steps[open.back()].partner = index;
            open.pop_back();
        }
    }
    // Known only after the last line, yet reported at the line of the innermost repeat left open.
    if (!open.empty()) {
        return error(script.steps[open.back()].lineNo,
                     QStringLiteral("\u201Crepeat\u201D without an \u201Cend\u201D"));
    }
    Parse parse;
    parse.script = std::move(script);
    return parse;
}

}  // namespace quillon
