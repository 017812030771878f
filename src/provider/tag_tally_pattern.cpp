#include "provider/tag_tally_pattern.h"

#include <QStringList>

#include <algorithm>

namespace quillon {

namespace {

// Reads a PCRE2 pattern for lengths only; what matches is left to PCRE2.
class MatchLengthReader {
public:
    explicit MatchLengthReader(const QString& p) : _p(p) {}

    qsizetype read() {
        // Settings at the start, such as (*LIMIT_MATCH=n), take nothing;
        // other verbs, such as (*ACCEPT), may end a match early.
        static const QStringList settings = {
            QStringLiteral("LIMIT_MATCH="), QStringLiteral("LIMIT_HEAP="),
            QStringLiteral("LIMIT_DEPTH="), QStringLiteral("ANYCRLF)"),
            QStringLiteral("CRLF)"),        QStringLiteral("CR)"),
            QStringLiteral("LF)"),          QStringLiteral("ANY)"),
            QStringLiteral("NUL)"),         QStringLiteral("UCP)"),
            QStringLiteral("UTF)")};
        while (QStringView(_p).sliced(_at).startsWith(u"(*")) {
            const QStringView rest = QStringView(_p).sliced(_at + 2);
            const qsizetype close = rest.indexOf(u')');
            const bool known = std::any_of(settings.begin(), settings.end(),
                                           [&](const QString& s) { return rest.startsWith(s); });
            if (close < 0 || !known) {
                return 0;
            }
            _at += 2 + close + 1;
        }
        const qsizetype length = alternatives();
        return _failed || _at != _p.size() ? 0 : length;
    }

private:
    static constexpr qsizetype kCap = qsizetype(1) << 24;

    bool more() const { return !_failed && _at < _p.size(); }
    char16_t peek(qsizetype ahead = 0) const {
        return _at + ahead < _p.size() ? _p[_at + ahead].unicode() : u'\0';
    }
    qsizetype fail() {
        _failed = true;
        return 0;
    }

    qsizetype alternatives() {
        qsizetype shortest = sequence();
        while (more() && peek() == u'|') {
            ++_at;
            shortest = std::min(shortest, sequence());
        }
        return shortest;
    }

    qsizetype sequence() {
        qsizetype total = 0;
        while (more() && peek() != u'|' && peek() != u')') {
            const qsizetype atom = this->atom();
            total = std::min(kCap, total + atom * quantifier());
        }
        return total;
    }

    // The least times the atom just read must match.
    qsizetype quantifier() {
        qsizetype least = 1;
        const char16_t c = peek();
        if (c == u'?' || c == u'*') {
            least = 0;
            ++_at;
        } else if (c == u'+') {
            ++_at;
        } else if (c == u'{') {
            // Only {n}, {n,} and {n,m}: other braces differ between versions.
            qsizetype i = _at + 1;
            qsizetype n = 0;
            const qsizetype digits = i;
            while (i < _p.size() && _p[i].isDigit() && _p[i].unicode() < 128) {
                n = std::min(kCap, n * 10 + (_p[i].unicode() - u'0'));
                ++i;
            }
            if (i == digits) {
                return fail();
            }
            if (i < _p.size() && _p[i] == u',') {
                ++i;
                while (i < _p.size() && _p[i].isDigit() && _p[i].unicode() < 128) {
                    ++i;
                }
            }
            if (i >= _p.size() || _p[i] != u'}') {
                return fail();
            }
            _at = i + 1;
            least = n;
        } else {
            return 1;
        }
        if (peek() == u'?' || peek() == u'+') {
            ++_at;  // lazy or possessive
        }
        return least;
    }

    qsizetype atom() {
        const char16_t c = peek();
        ++_at;
        switch (c) {
            case u'(':
                return group();
            case u'[':
                return charClass();
            case u'\\':
                return escape();
            case u'^':
            case u'$':
                return 0;
            case u'{':
            case u'*':
            case u'+':
            case u'?':
                return fail();
            default:
                // A surrogate pair is one character, and a quantifier takes both.
                if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(peek())) {
                    ++_at;
                }
                return 1;
        }
    }

    qsizetype group() {
        qsizetype inner = 0;
        bool counts = true;
        if (peek() == u'*') {
            return fail();
        }
        if (peek() == u'?') {
            ++_at;
            const char16_t k = peek();
            if (k == u'#') {
                const qsizetype close = _p.indexOf(u')', _at);
                if (close < 0) {
                    return fail();
                }
                _at = close + 1;
                return 0;
            }
            if (k == u':' || k == u'>' || k == u'|') {
                ++_at;
            } else if (k == u'=' || k == u'!' || k == u'*') {
                ++_at;
                counts = false;
            } else if (k == u'<' && (peek(1) == u'=' || peek(1) == u'!' || peek(1) == u'*')) {
                _at += 2;
                counts = false;
            } else if (k == u'<' || k == u'\'' || (k == u'P' && peek(1) == u'<')) {
                const char16_t end = k == u'\'' ? u'\'' : u'>';
                const qsizetype close = _p.indexOf(QChar(end), _at + 1);
                if (close < 0) {
                    return fail();
                }
                _at = close + 1;
            } else if (k == u'R' || k == u'&' || k == u'+' || k == u'-' ||
                       (k == u'P' && (peek(1) == u'>' || peek(1) == u'=')) ||
                       (k >= u'0' && k <= u'9')) {
                // Recursion, a call or a back reference: it may take nothing.
                if (k == u'-' && !(peek(1) >= u'0' && peek(1) <= u'9')) {
                    return options();
                }
                const qsizetype close = _p.indexOf(u')', _at);
                if (close < 0) {
                    return fail();
                }
                _at = close + 1;
                return 0;
            } else {
                return options();
            }
        }
        inner = alternatives();
        if (!more() || peek() != u')') {
            return fail();
        }
        ++_at;
        return counts ? inner : 0;
    }

    // (?i) or (?i:...): letters that do not change lengths; an extended
    // layout, where spaces and # change meaning, is not read.
    qsizetype options() {
        while (more()) {
            const char16_t c = peek();
            if (c == u')') {
                ++_at;
                return 0;
            }
            if (c == u':') {
                ++_at;
                const qsizetype inner = alternatives();
                if (!more() || peek() != u')') {
                    return fail();
                }
                ++_at;
                return inner;
            }
            if (!(c == u'i' || c == u'm' || c == u's' || c == u'n' || c == u'U' || c == u'J' ||
                  c == u'-' || c == u'^')) {
                return fail();
            }
            ++_at;
        }
        return fail();
    }

    qsizetype charClass() {
        if (peek() == u'^') {
            ++_at;
        }
        if (peek() == u']') {
            ++_at;  // a ] first is a member
        }
        while (more()) {
            const char16_t c = peek();
            if (c == u']') {
                ++_at;
                return 1;
            }
            if (c == u'\\') {
                if (peek(1) == u'Q' || peek(1) == u'E') {
                    return fail();
                }
                _at += 2;
                continue;
            }
            if (c == u'[' && peek(1) == u':') {
                const qsizetype close = _p.indexOf(QStringLiteral(":]"), _at + 2);
                if (close < 0) {
                    return fail();
                }
                _at = close + 2;
                continue;
            }
            ++_at;
        }
        return fail();
    }

    qsizetype escape() {
        if (!more()) {
            return fail();
        }
        const char16_t c = peek();
        ++_at;
        if (c >= u'0' && c <= u'9') {
            // A back reference or an octal character: counted as nothing.
            while (more() && peek() >= u'0' && peek() <= u'9') {
                ++_at;
            }
            return 0;
        }
        switch (c) {
            case u'b':
            case u'B':
            case u'A':
            case u'z':
            case u'Z':
            case u'G':
            case u'K':
            case u'E':
                return 0;
            case u'd':
            case u'D':
            case u'w':
            case u'W':
            case u's':
            case u'S':
            case u'h':
            case u'H':
            case u'v':
            case u'V':
            case u'R':
            case u'X':
            case u'C':
            case u'a':
            case u'e':
            case u'f':
            case u'n':
            case u'r':
            case u't':
                return 1;
            case u'N':
            case u'p':
            case u'P':
            case u'x':
            case u'o':
                if (peek() == u'{') {
                    const qsizetype close = _p.indexOf(u'}', _at);
                    if (close < 0) {
                        return fail();
                    }
                    _at = close + 1;
                } else if (c == u'p' || c == u'P') {
                    ++_at;  // a one-letter property
                } else if (c == u'x') {
                    for (int k = 0; k < 2 && more() && isHex(peek()); ++k) {
                        ++_at;
                    }
                } else if (c == u'o') {
                    return fail();
                }
                return 1;
            case u'c':
                ++_at;
                return 1;
            default:
                if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                    return fail();  // \g, \k and the rest: not read
                }
                if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(peek())) {
                    ++_at;
                }
                return 1;
        }
    }

    static bool isHex(char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    const QString& _p;
    qsizetype _at = 0;
    bool _failed = false;
};

}  // namespace

qsizetype shortestMatchLength(const QString& pattern) {
    return MatchLengthReader(pattern).read();
}

}  // namespace quillon
