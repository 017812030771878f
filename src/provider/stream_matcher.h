#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace quillon {

// A pattern of the user's, compiled once for matching received text as it
// streams in: the response filter's ECMAScript syntax and match limit, with
// its named groups listed. Immutable and shared by the matchers that use it.
class StreamPattern {
public:
    ~StreamPattern();
    StreamPattern(const StreamPattern&) = delete;
    StreamPattern& operator=(const StreamPattern&) = delete;

    // The compiled pattern, or nothing with `error` saying why it does not compile.
    static std::shared_ptr<const StreamPattern> compile(const QString& pattern,
                                                        QString* error = nullptr);

    const QString& source() const { return _source; }
    // Named groups as (group number, name), in the order of their numbers.
    const QList<QPair<int, QString>>& names() const { return _names; }

private:
    StreamPattern() = default;
    friend class StreamMatcher;

    QString _source;
    void* _code = nullptr;  // pcre2_code_16
    int _lookbehind = 0;    // characters a match may look back before its start
    QList<QPair<int, QString>> _names;
};

// Waits for a pattern in a byte stream fed chunk by chunk, finished lines or
// not. Matching is incremental: each chunk is scanned from where a match can
// still begin (PCRE2's partial matching says where an unfinished match
// started), and only the text from there on is kept, plus what a look-behind
// needs. So a long answer costs about one scan of its bytes, and memory stays
// bounded: a match may span at most kMatchSpan bytes; a partial match older
// than that is given up. Bytes are matched as Latin-1 text, one character per
// byte. A plain class; any one thread.
class StreamMatcher {
public:
    static constexpr qsizetype kMatchSpan = 64 * 1024;

    explicit StreamMatcher(std::shared_ptr<const StreamPattern> pattern);
    ~StreamMatcher();
    StreamMatcher(const StreamMatcher&) = delete;
    StreamMatcher& operator=(const StreamMatcher&) = delete;

    // Adds `bytes` to the stream; true once the pattern has matched (later
    // bytes are then ignored).
    bool feed(QByteArrayView bytes);
    bool matched() const { return _matched; }
    // Whether a match attempt gave up at the match limit (counted as no match).
    bool gaveUp() const { return _gaveUp; }

    // After a match: the matched text, the named groups (a group that took no
    // part is empty) and the bytes received after the match.
    const QString& matchedText() const { return _matchedText; }
    const QList<QPair<QString, QString>>& captures() const { return _captures; }
    QByteArray rest() const;

    const StreamPattern& pattern() const { return *_pattern; }

private:
    void scan();

    std::shared_ptr<const StreamPattern> _pattern;
    void* _data = nullptr;  // pcre2_match_data_16
    // Kept text: from a little before where the next match may start.
    QString _kept;
    qsizetype _from = 0;  // where in _kept the next attempt starts
    bool _matched = false;
    bool _gaveUp = false;
    qsizetype _matchEnd = 0;
    QString _matchedText;
    QList<QPair<QString, QString>> _captures;
};

}  // namespace quillon
