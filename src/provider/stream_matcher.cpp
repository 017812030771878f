#include "provider/stream_matcher.h"

#include "provider/response_line_filter.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

namespace quillon {

namespace {

pcre2_code* codeOf(const void* code) {
    return static_cast<pcre2_code*>(const_cast<void*>(code));
}

}  // namespace

StreamPattern::~StreamPattern() {
    pcre2_code_free(codeOf(_code));
}

std::shared_ptr<const StreamPattern> StreamPattern::compile(const QString& pattern,
                                                            QString* error) {
    // The filter's syntax and work limit, so a pattern means the same in both.
    const QString pcre = QStringLiteral("(*LIMIT_MATCH=%1)").arg(kFilterMatchLimit) +
                         ecmaScriptToPcre(pattern, false);
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre.utf16()), PCRE2_SIZE(pcre.size()),
                      PCRE2_UTF, &code, &offset, nullptr);
    if (!compiled) {
        if (error) {
            PCRE2_UCHAR buffer[256];
            const int length = pcre2_get_error_message(code, buffer, 256);
            *error = length > 0
                         ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length)
                         : QStringLiteral("not a valid pattern");
        }
        return nullptr;
    }
    std::shared_ptr<StreamPattern> result(new StreamPattern);
    result->_code = compiled;
    result->_source = pattern;
    // Without JIT the interpreter matches the same, only slower.
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_SOFT);
    uint32_t lookbehind = 0;
    pcre2_pattern_info(compiled, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
    result->_lookbehind = int(lookbehind);
    uint32_t count = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(compiled, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(compiled, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(compiled, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < count && table; ++i) {
        const PCRE2_SPTR entry = table + i * entrySize;
        const auto* name = reinterpret_cast<const char16_t*>(entry + 1);
        qsizetype length = 0;
        while (length + 1 < qsizetype(entrySize) && name[length] != 0) {
            ++length;
        }
        result->_names.append({int(entry[0]), QString::fromUtf16(name, length)});
    }
    std::sort(result->_names.begin(), result->_names.end());
    return result;
}

StreamMatcher::StreamMatcher(std::shared_ptr<const StreamPattern> pattern)
    : _pattern(std::move(pattern)),
      _data(pcre2_match_data_create_from_pattern(codeOf(_pattern->_code), nullptr)) {}

StreamMatcher::~StreamMatcher() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(_data));
}

bool StreamMatcher::feed(QByteArrayView bytes) {
    if (_matched) {
        return true;
    }
    if (bytes.isEmpty() && !_kept.isEmpty()) {
        return false;
    }
    _kept.append(QLatin1String(bytes.data(), bytes.size()));
    scan();
    return _matched;
}

void StreamMatcher::scan() {
    auto* data = static_cast<pcre2_match_data*>(_data);
    // Soft partial matching: a complete match wins, as soon as the text has
    // one; otherwise PCRE2 tells where an unfinished match began.
    const int rc = pcre2_match(codeOf(_pattern->_code), reinterpret_cast<PCRE2_SPTR>(_kept.utf16()),
                               PCRE2_SIZE(_kept.size()), PCRE2_SIZE(_from),
                               PCRE2_PARTIAL_SOFT | PCRE2_NO_UTF_CHECK, data, nullptr);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (rc > 0) {
        _matched = true;
        _matchEnd = qsizetype(ovector[1]);
        _matchedText = _kept.mid(qsizetype(ovector[0]), qsizetype(ovector[1] - ovector[0]));
        for (const auto& [number, name] : _pattern->names()) {
            const PCRE2_SIZE start = number < rc ? ovector[2 * number] : PCRE2_UNSET;
            const PCRE2_SIZE end = number < rc ? ovector[2 * number + 1] : PCRE2_UNSET;
            _captures.append({name, start == PCRE2_UNSET
                                        ? QString()
                                        : _kept.mid(qsizetype(start), qsizetype(end - start))});
        }
        return;
    }
    const qsizetype length = _kept.size();
    if (rc == PCRE2_ERROR_PARTIAL) {
        _from = std::clamp(qsizetype(ovector[0]), _from, length);
    } else {
        if (rc != PCRE2_ERROR_NOMATCH) {
            _gaveUp = true;  // the match limit, or a depth limit
        }
        _from = length;
    }
    // An unfinished match longer than the span is given up, so no chunk
    // rescans more than about the span.
    _from = std::max(_from, length - kMatchSpan);
    // Keep what a look-behind (or \b) may inspect, and at least one
    // character: while the attempt starts past the kept text's first
    // character, "^" cannot match text that was not the start.
    const qsizetype cut = _from - std::max(_pattern->_lookbehind, 1);
    if (cut > 0) {
        _kept.remove(0, cut);
        _from -= cut;
    }
}

QByteArray StreamMatcher::rest() const {
    return _matched ? _kept.mid(_matchEnd).toLatin1() : QByteArray();
}

}  // namespace quillon
