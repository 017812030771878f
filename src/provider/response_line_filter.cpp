#include "provider/response_line_filter.h"

#include "model/resp_collection.h"

#include <algorithm>

namespace quillon {

namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Subjects made from bytes hold no surrogates, so PCRE2 need not validate them.
constexpr auto kMatchType = QRegularExpression::NormalMatch;
constexpr auto kMatchOptions = QRegularExpression::DontCheckSubjectStringMatchOption;

// The length of a \uXXXX (4) or \u{X..} (braces included) escape body at
// `at`, or 0 when there is none.
qsizetype unicodeEscapeLength(const QString& p, qsizetype at, bool braces) {
    if (braces) {
        if (at >= p.size() || p[at] != u'{') {
            return 0;
        }
        qsizetype end = at + 1;
        while (end < p.size() && isHexDigit(p[end])) {
            ++end;
        }
        const qsizetype digits = end - at - 1;
        return (end < p.size() && p[end] == u'}' && digits > 0 && digits <= 6) ? end - at + 1 : 0;
    }
    if (at + 4 > p.size()) {
        return 0;
    }
    for (qsizetype k = at; k < at + 4; ++k) {
        if (!isHexDigit(p[k])) {
            return 0;
        }
    }
    return 4;
}

}  // namespace

QString ecmaScriptToPcre(const QString& pattern, bool unicode) {
    // Newlines are CR, LF and CRLF for PCRE2 as for ECMAScript's `.`.
    QString out = QStringLiteral("(*ANYCRLF)");
    out.reserve(out.size() + pattern.size() + 8);
    if (pattern.startsWith(QStringLiteral("(*"))) {
        // After a group "(*" no longer sets anything and fails to compile,
        // so a pattern cannot lift the match limit put in front of it.
        out += QStringLiteral("(?:)");
    }
    bool inClass = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < n) {
            const QChar next = pattern[i + 1];
            if (next == u'u') {
                if (const qsizetype len = unicodeEscapeLength(pattern, i + 2, false)) {
                    out += QStringLiteral("\\x{") + pattern.mid(i + 2, len) + u'}';
                    i += 1 + len;
                } else if (const qsizetype blen =
                               unicode ? unicodeEscapeLength(pattern, i + 2, true) : 0) {
                    out += QStringLiteral("\\x") + pattern.mid(i + 2, blen);
                    i += 1 + blen;
                } else {
                    out += u'u';  // a lone \u is the letter u
                    i += 1;
                }
                continue;
            }
            out += c;
            out += next;
            ++i;
            continue;
        }
        if (inClass) {
            if (c == u']') {
                inClass = false;
                out += c;
            } else if (c == u'[') {
                out += QStringLiteral("\\[");  // no POSIX classes in ECMAScript
            } else {
                out += c;
            }
            continue;
        }
        if (c == u'[') {
            if (i + 1 < n && pattern[i + 1] == u']') {
                out += QStringLiteral("(?!)");  // [] never matches
                i += 1;
            } else if (i + 2 < n && pattern[i + 1] == u'^' && pattern[i + 2] == u']') {
                out += QStringLiteral("[\\s\\S]");  // [^] matches anything
                i += 2;
            } else {
                inClass = true;
                out += c;
                if (i + 1 < n && pattern[i + 1] == u'^') {
                    out += u'^';
                    ++i;
                }
            }
            continue;
        }
        if (c == u'$') {
            out += QStringLiteral("\\z");  // not before a final line feed
            continue;
        }
        out += c;
    }
    return out;
}

std::optional<QRegularExpression> compileUserPattern(const QString& pattern,
                                                     QRegularExpression::PatternOptions options,
                                                     bool unicode) {
    static const QString limit = QStringLiteral("(*LIMIT_MATCH=%1)").arg(kFilterMatchLimit);
    QRegularExpression expression(limit + ecmaScriptToPcre(pattern, unicode), options);
    if (!expression.isValid()) {
        return std::nullopt;
    }
    expression.optimize();
    return expression;
}

ResponseLineFilter::ResponseLineFilter() = default;

QString ResponseLineFilter::rxFilter() const {
    return _expression ? _pattern : QString();
}

bool ResponseLineFilter::compile(const QString& pattern, bool caseSensitive, bool unicode,
                                 bool dotAll) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (!caseSensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    if (unicode) {
        options |= QRegularExpression::UseUnicodePropertiesOption;
    }
    if (dotAll) {
        options |= QRegularExpression::DotMatchesEverythingOption;
    }
    std::optional<QRegularExpression> expression = compileUserPattern(pattern, options, unicode);
    if (!expression) {
        return false;
    }
    const bool same =
        _expression && _pattern == pattern && _expression->patternOptions() == options;
    _expression = std::move(expression);
    _pattern = pattern;
    _matchesEverything = pattern.isEmpty();
    if (!same) {
        ++_expressionRevision;
        _gaveUp = false;
    }
    return true;
}

bool ResponseLineFilter::setRxFilter(const QString& pattern) {
    return compile(pattern, _caseSensitive, _unicode, _dotAll);
}

bool ResponseLineFilter::setFilterCaseSensitive(bool value) {
    _caseSensitive = value;
    return compile(rxFilter(), _caseSensitive, _unicode, _dotAll);
}

bool ResponseLineFilter::setFilterUnicode(bool value) {
    _unicode = value;
    return compile(rxFilter(), _caseSensitive, _unicode, _dotAll);
}

bool ResponseLineFilter::setFilterDotAll(bool value) {
    _dotAll = value;
    return compile(rxFilter(), _caseSensitive, _unicode, _dotAll);
}

bool ResponseLineFilter::passes(QByteArrayView bytes) const {
    if (!_expression || _matchesEverything) {
        return true;
    }
    // A match that gave up reports no match and is not valid.
    const QRegularExpressionMatch inText =
        _expression->match(_subject.text(bytes), 0, kMatchType, kMatchOptions);
    if (inText.hasMatch()) {
        return true;
    }
    const QRegularExpressionMatch inHex =
        _expression->match(_subject.hex(bytes), 0, kMatchType, kMatchOptions);
    if (inHex.hasMatch()) {
        return true;
    }
    if (!inText.isValid() || !inHex.isValid()) {
        _gaveUp = true;
    }
    return false;
}

void ResponseLineFilter::syncIndex(const RespCollection& collection, bool includeCommands) {
    const qsizetype size = collection.size();
    if (_indexedCollection != &collection || _indexedGeneration != collection.generation() ||
        _indexedExpressionRevision != _expressionRevision ||
        _indexedIncludeCommands != includeCommands || size < _indexedCount) {
        // Everything recorded so far is matched backwards later; only what
        // arrives from now on is matched here.
        _indices.clear();
        _backward.clear();
        _listed.clear();
        _indexedCollection = &collection;
        _indexedGeneration = collection.generation();
        _indexedExpressionRevision = _expressionRevision;
        _indexedIncludeCommands = includeCommands;
        _all = !_expression || _matchesEverything;
        _indexedCount = _all ? 0 : size;
        _frozenEnd = _indexedCount;
        _scanLow = _indexedCount;
        _scanStep = 0;
        _gaveUp = false;
        ++_indexRevision;
        if (!_all) {
            return;
        }
    }
    if (_all) {
        // Only the commands are looked at, and only the new ones.
        if (!includeCommands) {
            for (qsizetype k = qsizetype(_indices.size()); k < collection.commandCount(); ++k) {
                _indices.push_back(collection.commandLineAt(k));
            }
        }
        _indexedCount = size;
        return;
    }
    for (qsizetype i = _indexedCount; i < size; ++i) {
        if (!includeCommands && collection.isCommandAt(i)) {
            continue;
        }
        if (passes(collection.bytesAt(i))) {
            _indices.push_back(static_cast<quint32>(i));
        }
    }
    _indexedCount = size;
}

quint32 ResponseLineFilter::passingFromEndAll(qsizetype k) const {
    // Counted from the newest line, the m-th hidden line (m = 0 the newest)
    // has above(m) passing lines after it, a count that never falls as m
    // grows: the k-th passing line lies above the first hidden line with
    // above(m) > k, m hidden lines after it.
    const qsizetype hidden = qsizetype(_indices.size());
    const qsizetype last = _indexedCount - 1;
    qsizetype lo = 0;
    qsizetype hi = hidden;
    while (lo < hi) {
        const qsizetype m = (lo + hi) / 2;
        const qsizetype above = last - qsizetype(_indices[hidden - 1 - m]) - m;
        if (above > k) {
            hi = m;
        } else {
            lo = m + 1;
        }
    }
    return quint32(last - k - lo);
}

bool ResponseLineFilter::advanceIndex(const RespCollection& collection,
                                      std::chrono::nanoseconds budget) {
    Q_ASSERT(_indexedCollection == &collection);
    if (_scanLow == 0) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const bool unbounded = budget >= std::chrono::hours(24);
    auto now = unbounded ? Clock::time_point() : Clock::now();
    const auto deadline = unbounded ? Clock::time_point::max() : now + budget;
    // Lines between looks at the clock: doubled while they are cheap, halved
    // when a pattern makes them slow, so a slice overruns its budget by a
    // few slow lines at most.
    constexpr qsizetype kMaxStep = 512;
    if (_scanStep <= 0) {
        _scanStep = 8;
    }
    qsizetype i = _scanLow;
    // Lines kept on disk are read ahead on a helper thread while this slice matches.
    constexpr qsizetype kReadAhead = 1 << 16;
    collection.prefetch(std::max<qsizetype>(0, i - kReadAhead), i);
    while (i > 0) {
        const qsizetype stop = unbounded ? 0 : std::max<qsizetype>(0, i - _scanStep);
        for (; i > stop; --i) {
            const qsizetype line = i - 1;
            if (!_indexedIncludeCommands && collection.isCommandAt(line)) {
                continue;
            }
            if (passes(collection.bytesAt(line))) {
                _backward.push_back(~static_cast<quint32>(line));
            }
        }
        if (unbounded) {
            continue;
        }
        const auto before = now;
        now = Clock::now();
        if (now >= deadline) {
            break;
        }
        const auto spent = now - before;
        if (spent * 16 < budget) {
            _scanStep = std::min(kMaxStep, 2 * _scanStep);
        } else if (spent * 8 > budget) {
            _scanStep = std::max<qsizetype>(1, _scanStep / 2);
        }
    }
    _scanLow = i;
    if (_scanLow > 0) {
        return false;
    }
    // Done: one index in recorded order again.
    CompactLineIndex joined;
    for (qsizetype k = _backward.size() - 1; k >= 0; --k) {
        joined.push_back(~_backward[k]);
    }
    for (qsizetype k = 0; k < _indices.size(); ++k) {
        joined.push_back(_indices[k]);
    }
    _indices = std::move(joined);
    _backward.clear();
    _frozenEnd = 0;
    return true;
}

const std::vector<quint32>& ResponseLineFilter::completePassingIndices(
    const RespCollection& collection, bool includeCommands) {
    syncIndex(collection, includeCommands);
    if (!_all) {
        advanceIndex(collection, std::chrono::nanoseconds::max());
        // A plain copy for the callers that want one, extended as lines arrive.
        for (auto k = qsizetype(_listed.size()); k < _indices.size(); ++k) {
            _listed.push_back(_indices[k]);
        }
        return _listed;
    }
    // Lines listed before stay listed: only the new ones are added.
    for (auto i = qsizetype(_listed.empty() ? 0 : _listed.back() + 1); i < _indexedCount; ++i) {
        if (includeCommands || !collection.isCommandAt(i)) {
            _listed.push_back(static_cast<quint32>(i));
        }
    }
    return _listed;
}

std::vector<std::pair<qsizetype, qsizetype>> ResponseLineFilter::matchedBytes(
    QByteArrayView bytes) const {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    if (!_expression || _matchesEverything || bytes.isEmpty()) {
        return ranges;
    }
    // Hexadecimal positions map to the bytes they were made of.
    for (const int scale : {1, 2}) {
        const QStringView subject = scale == 1 ? _subject.text(bytes) : _subject.hex(bytes);
        auto it = _expression->globalMatch(subject, 0, kMatchType, kMatchOptions);
        while (it.hasNext()) {
            const auto match = it.next();
            if (match.capturedLength() == 0) {
                continue;
            }
            const qsizetype start = match.capturedStart() / scale;
            const qsizetype end = (match.capturedEnd() + scale - 1) / scale;
            ranges.emplace_back(start, end);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

}  // namespace quillon
