#pragma once

#include "provider/line_renderer.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include "model/compact_line_index.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

class RespCollection;

// The response filter: a regular expression in ECMAScript syntax (run by
// PCRE2), its three options, and an index of the lines that pass, extended as
// lines arrive so that views never re-filter the whole collection. A plain
// class owned by the response data holder; GUI thread.
class ResponseLineFilter {
public:
    ResponseLineFilter();

    // The pattern of the expression in force, "" when there is none.
    QString rxFilter() const;
    bool hasExpression() const { return _expression.has_value(); }

    // Compiles `pattern` with the current options. When it does not compile,
    // the previous expression stays in force. Returns whether it compiled.
    bool setRxFilter(const QString& pattern);

    bool isFilterCaseSensitive() const { return _caseSensitive; }
    bool isFilterUnicode() const { return _unicode; }
    bool isFilterDotAll() const { return _dotAll; }
    // Store the option and recompile the current pattern with it; when that
    // fails the previous expression keeps filtering with its own options.
    // Return whether the recompiled expression is in force.
    bool setFilterCaseSensitive(bool value);
    bool setFilterUnicode(bool value);
    bool setFilterDotAll(bool value);

    // True without an expression; otherwise whether it matches anywhere in
    // the Latin-1 text of `bytes` or in their run-together upper-case
    // hexadecimal text (41420D). A match that gives up (the expression
    // backtracks past its work limit on this line) counts as none and is
    // remembered in matchGaveUp().
    bool passes(QByteArrayView bytes) const;

    // Whether a match of the expression in force gave up on some line since
    // it was set or the index started over, so lines may be hidden that would
    // pass given unlimited time.
    bool matchGaveUp() const { return _gaveUp; }

    // Completes the index and returns it: the indices of the lines of
    // `collection` that pass (commands only when `includeCommands`), in
    // recorded order. Blocks until every line is matched: it finishes any
    // unfinished backward scan first, so it may take as long as filtering the
    // whole collection. Otherwise only lines appended since the previous call
    // are matched; the index is rebuilt when the expression,
    // `includeCommands`, the collection or its generation changes, or it
    // shrank. The reference stays valid until the next call.
    const std::vector<quint32>& completePassingIndices(const RespCollection& collection,
                                                       bool includeCommands);

    // The same index, built without blocking: syncIndex() starts over when
    // the index is stale and matches the lines appended since the last call;
    // the lines recorded before the start are then matched backwards from
    // the newest by advanceIndex(), a slice at a time. So the newest passing
    // lines are known first, and the known ones are always every passing line
    // of a contiguous range that ends at the newest line.
    void syncIndex(const RespCollection& collection, bool includeCommands);
    // Matches older lines for about `budget`; returns whether the index is
    // complete. Call syncIndex() first.
    bool advanceIndex(const RespCollection& collection, std::chrono::nanoseconds budget);
    bool isIndexComplete() const { return _scanLow == 0; }
    // Passing lines known so far, and the k-th of them counted from the
    // newest (0 is the newest passing line); k < knownCount().
    qsizetype knownCount() const {
        if (_all) {
            return _indexedCount - qsizetype(_indices.size());
        }
        return qsizetype(_backward.size() + _indices.size());
    }
    quint32 knownFromEnd(qsizetype k) const {
        if (_all) {
            return _indices.empty() ? quint32(_indexedCount - 1 - k) : passingFromEndAll(k);
        }
        const auto t = qsizetype(_indices.size());
        return k < t ? _indices[t - 1 - k] : ~_backward[k - t];
    }
    // Lines of the collection not matched yet (the older part).
    qsizetype pendingLines() const { return _scanLow; }

    // Changes whenever the index had to be dropped and started over, so a
    // view can tell a reset from lines added at the end.
    quint64 indexRevision() const { return _indexRevision; }

    // Where the expression in force matches in the Latin-1 text of `bytes`
    // and in their hexadecimal text, as byte ranges [start, end) in order,
    // merged where they touch. Empty without an expression or for the empty
    // pattern. For showing what the filter matched.
    std::vector<std::pair<qsizetype, qsizetype>> matchedBytes(QByteArrayView bytes) const;

private:
    quint32 passingFromEndAll(qsizetype k) const;
    bool compile(const QString& pattern, bool caseSensitive, bool unicode, bool dotAll);

    // In force: the user's pattern and the options it was compiled with.
    std::optional<QRegularExpression> _expression;
    QString _pattern;
    bool _matchesEverything = false;
    quint64 _expressionRevision = 0;

    bool _caseSensitive = true;
    bool _unicode = false;
    bool _dotAll = false;

    mutable bool _gaveUp = false;

    // Reused per line so matching allocates no text of its own.
    mutable RegexSubject _subject;

    // The index: _indices holds, in recorded order, the passing lines of
    // [_frozenEnd, _indexedCount); _backward those of [_scanLow, _frozenEnd),
    // newest first. Once the backward scan reaches 0 both are joined into
    // _indices and _frozenEnd becomes 0.
    // Without a filter (_all) every line passes but, when they are hidden,
    // the commands: nothing is matched or stored per line, _indices holds the
    // hidden command lines of [0, _indexedCount) instead, taken from the
    // collection's own list, and the index is always complete.
    bool _all = false;
    std::vector<quint32> _listed;  // completePassingIndices() as a plain vector, built on demand
    // Compact: both may be as long as the collection. _backward holds the
    // complements (~line) of its lines, so that they ascend.
    CompactLineIndex _indices;
    CompactLineIndex _backward;
    qsizetype _frozenEnd = 0;
    qsizetype _scanLow = 0;
    qsizetype _scanStep = 0;  // lines between looks at the clock in advanceIndex()
    const RespCollection* _indexedCollection = nullptr;
    quint64 _indexedGeneration = 0;
    quint64 _indexedExpressionRevision = 0;
    bool _indexedIncludeCommands = false;
    qsizetype _indexedCount = 0;
    quint64 _indexRevision = 0;
};

// The PCRE2 form of an ECMAScript pattern: `$` only at the very end, `.`
// stopping at carriage returns as well as line feeds, \uXXXX escapes (and
// \u{X} with `unicode`), the empty classes [] and [^], and a literal [
// inside a class. A leading "(*" stays the syntax error it is in
// ECMAScript rather than a PCRE2 start-of-pattern setting.
QString ecmaScriptToPcre(const QString& pattern, bool unicode);

// The work one match may do before it gives up, in PCRE2's match-limit
// units: a few tenths of a millisecond of backtracking, far more than any
// sensible pattern needs on a line, so no pattern holds the loop for long.
inline constexpr int kFilterMatchLimit = 100'000;

// A pattern the user typed, in ECMAScript syntax, compiled and optimised
// with the match limit in front; nothing when it does not compile. Every
// user pattern is compiled here.
std::optional<QRegularExpression> compileUserPattern(const QString& pattern,
                                                     QRegularExpression::PatternOptions options,
                                                     bool unicode);

}  // namespace quillon
