#pragma once

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

namespace quillon {

class RespCollection;

// The response filter: a regular expression in ECMAScript syntax (run by
// PCRE2), its three options, and an index of the lines that pass, extended as
// lines arrive so that views never re-filter the whole collection. A plain
// class owned by the response data holder; event loop thread.
class ResponseFilter {
public:
    ResponseFilter();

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
    // hexadecimal text (41420D).
    bool passes(QByteArrayView bytes) const;

    // Indices of the lines of `collection` that pass (commands only when
    // `includeCommands`), in recorded order. Only lines appended since the
    // previous call are matched; the index is rebuilt when the expression,
    // `includeCommands`, the collection or its generation changes, or it
    // shrank. The reference stays valid until the next call.
    const std::vector<quint32>& passingIndices(const RespCollection& collection,
                                               bool includeCommands);

    // Changes whenever passingIndices had to drop its index and start over,
    // so a view can tell a reset from lines added at the end.
    quint64 indexRevision() const { return _indexRevision; }

private:
    bool compile(const QString& pattern, bool caseSensitive, bool unicode, bool dotAll);

    // In force: the user's pattern and the options it was compiled with.
    std::optional<QRegularExpression> _expression;
    QString _pattern;
    bool _matchesEverything = false;
    quint64 _expressionRevision = 0;

    bool _caseSensitive = true;
    bool _unicode = false;
    bool _dotAll = false;

    // Reused per line so matching allocates no text of its own.
    mutable std::vector<char16_t> _text;
    mutable std::vector<char16_t> _hex;

    std::vector<quint32> _indices;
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
// inside a class.
QString ecmaScriptToPcre(const QString& pattern, bool unicode);

}  // namespace quillon
