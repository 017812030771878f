#include "provider/tag_tally_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

namespace quillon {

qsizetype shortestMatchLength(const QString& pattern) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // UTF as QRegularExpression compiles it; the bound PCRE2 gives counts
    // characters, and a character takes at least one code unit.
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                      PCRE2_UTF, &error, &errorOffset, nullptr),
        &pcre2_code_free);
    if (!code) {
        return 0;
    }
    uint32_t shortest = 0;
    if (pcre2_pattern_info(code.get(), PCRE2_INFO_MINLENGTH, &shortest) != 0) {
        return 0;
    }
    return qsizetype(shortest);
}

}  // namespace quillon
