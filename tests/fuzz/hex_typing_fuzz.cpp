// The hexadecimal typing correction over any line and caret: the edit it
// asks for stays inside the text, applies without harm, and leaves the caret
// inside the result. The same text as a paste: one shown line per pasted
// line, only upper-case pairs before a comment, and showing it again changes
// nothing. Input: the caret position byte, then the text (UTF-8).
#include "fuzz_check.h"
#include "shared/command_language.h"
#include "shared/hex_typing_correction.h"

#include <cstdint>

namespace {

void checkPaste(const QString& pasted) {
    using quillon::HexTypingCorrection;
    const QString shown = HexTypingCorrection::pastedAsPairs(pasted);
    FUZZ_CHECK(shown.count(u'\n') == pasted.count(u'\n'));
    FUZZ_CHECK(HexTypingCorrection::pastedAsPairs(shown) == shown);
    for (QStringView line : QStringView(shown).split(u'\n')) {
        const auto comment = quillon::commentPattern.match(line);
        QStringView pairs = line.left(comment.hasMatch() ? comment.capturedStart() : line.size());
        if (comment.hasMatch() && pairs.endsWith(u' ')) {
            pairs.chop(1);
        }
        FUZZ_CHECK(pairs.isEmpty() || pairs.size() % 3 == 2);
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const char16_t c = pairs[i].unicode();
            if (i % 3 == 2) {
                FUZZ_CHECK(c == u' ');
            } else {
                FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
            }
        }
    }
}

}  // namespace

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    checkPaste(text);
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
