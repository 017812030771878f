// The hexadecimal typing correction over any line and caret: the edit it
// asks for stays inside the text, applies without harm, and leaves the caret
// inside the result. Input: the caret position byte, then the text (UTF-8).
#include "fuzz_check.h"
#include "shared/hex_typing_correction.h"

#include <cstdint>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype caret = data[0] % (text.size() + 2);  // one past the end too
    const HexTypingCorrection::Edit edit = HexTypingCorrection::correct(text, caret);
    const qsizetype n = text.size();
    if (edit.isNone()) {
        FUZZ_CHECK(edit.caret == caret);
        FUZZ_CHECK(HexTypingCorrection::apply(text, edit) == text);
        return 0;
    }
    FUZZ_CHECK(!edit.removeAt || (*edit.removeAt >= 0 && *edit.removeAt < n));
    FUZZ_CHECK(!edit.uppercaseAt || (*edit.uppercaseAt >= 0 && *edit.uppercaseAt < n));
    const qsizetype afterRemove = n - (edit.removeAt ? 1 : 0);
    FUZZ_CHECK(!edit.spaceAt || (*edit.spaceAt >= 0 && *edit.spaceAt <= afterRemove));
    const QString result = HexTypingCorrection::apply(text, edit);
    FUZZ_CHECK(result.size() == afterRemove + (edit.spaceAt ? 1 : 0));
    FUZZ_CHECK(edit.caret >= 0 && edit.caret <= result.size());
    return 0;
}
